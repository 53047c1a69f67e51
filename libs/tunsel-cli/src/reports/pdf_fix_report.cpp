#include "tunsel-cli/reports/pdf_fix_report.h"

namespace tunsel::cli {

Json serialize_page_change(const pdf::PageChange& change) {
  Json out = Json::object();
  out["page"] = change.page;
  out["glyphs_outlined"] = change.glyphs_outlined;
  out["strokes_widened"] = change.strokes_widened;
  out["annotations_flattened"] = change.annotations_flattened;
  if (change.width_px) out["width_px"] = *change.width_px;
  if (change.height_px) out["height_px"] = *change.height_px;
  return out;
}

Json serialize_fix_finding(const pdf::Finding& finding) {
  Json out = Json::object();
  out["code"] = finding.code;
  out["severity"] = finding.severity;
  out["page"] = finding.page;
  out["message"] = finding.message;
  return out;
}

Json serialize_pdf_fix_report(const PdfFixReport& report) {
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  out["out"] = report.out ? Json(*report.out) : Json(nullptr);
  out["written"] = report.written;
  const pdf::PdfFixSummary& summary = report.summary;
  out["dry_run"] = summary.dry_run;
  out["changed"] = summary.changed;
  out["page_count"] = summary.page_count;
  Json pages = Json::array();
  for (const pdf::PageChange& change : summary.pages)
    pages.push_back(serialize_page_change(change));
  out["pages"] = std::move(pages);
  Json findings = Json::array();
  for (const pdf::Finding& finding : summary.findings) {
    findings.push_back(serialize_fix_finding(finding));
  }
  out["findings"] = std::move(findings);
  if (summary.dpi) out["dpi"] = *summary.dpi;
  if (summary.min_width_pt) out["min_width_pt"] = *summary.min_width_pt;
  return out;
}

}  // namespace tunsel::cli
