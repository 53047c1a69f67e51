/*
 * Builds the JSON report of a PDF fix run from the file report head and the run's summary, with
 * one record for each page change and each finding.
 */
#include "tunsel-cli/reports/pdf_fix_report.h"

#include "tunsel-cli/reports/file_report.h"

namespace tunsel::cli {

Json serialize_page_change(const pdf::PageChange& change) {
  Json out = Json::object();
  out["page"] = change.page;
  out["glyphs_outlined"] = change.glyphs_outlined;
  out["strokes_widened"] = change.strokes_widened;
  out["annotations_flattened"] = change.annotations_flattened;
  // The two pixel sizes are tested separately and left out when unset, as are dpi and min_width_pt
  // in the report below.
  if (change.width_px) out["width_px"] = *change.width_px;
  if (change.height_px) out["height_px"] = *change.height_px;
  return out;
}

Json serialize_pdf_fix_report(const PdfFixReport& report) {
  Json out = serialize_file_report_head(report.head, report.file, report.out);
  out["written"] = report.written;
  const pdf::PdfFixSummary& summary = report.summary;
  out["dry_run"] = summary.dry_run;
  out["changed"] = summary.changed;
  out["page_count"] = summary.page_count;
  out["pages"] = serialize_records(summary.pages, serialize_page_change);
  out["findings"] = serialize_records(summary.findings, serialize_finding<pdf::Finding>);
  if (summary.dpi) out["dpi"] = *summary.dpi;
  if (summary.min_width_pt) out["min_width_pt"] = *summary.min_width_pt;
  return out;
}

}  // namespace tunsel::cli
