/*
 * Assembles the JSON report of an impose run by starting from the shared report head and adding
 * the run's own fields, with the layout, source and findings built by the serializers of the
 * impose report.
 */
#include "tunsel-cli/reports/impose_result.h"

#include "tunsel-cli/reports/impose_report.h"

namespace tunsel::cli {

Json serialize_cut_guide_output(const CutGuideOutput& output) {
  Json out = Json::object();
  out["out"] = platform::json::value_or_null(output.out);
  out["written"] = output.written;
  return out;
}

Json serialize_impose_report(const ImposeReport& report) {
  Json out = serialize_report_head(report.head);
  // The cut_guide key exists just when the run has a cut guide, whereas out is set in both cases,
  // through value_or_null.
  if (report.cut_guide) out["cut_guide"] = serialize_cut_guide_output(*report.cut_guide);
  out["file"] = report.file;
  out["out"] = platform::json::value_or_null(report.out);
  out["dry_run"] = report.dry_run;
  out["written"] = report.written;
  out["request"] = report.request;
  out["sheet_pages"] = report.sheet_pages;
  out["layout"] = serialize_impose_layout(report.layout);
  out["source"] = serialize_source_info(report.source);
  Json findings = Json::array();
  for (const auto& finding : report.findings) findings.push_back(serialize_impose_finding(finding));
  out["findings"] = std::move(findings);
  out["registration_marks"] = report.registration_marks;
  out["keep_document_settings"] = report.keep_document_settings;
  out["original_images"] = report.original_images;
  return out;
}

}  // namespace tunsel::cli
