/*
 * Turns the pixel counts of a page preview into findings and writes the preview report as JSON.
 * preview_findings works from counts that were already made; the two limits it takes only fill in
 * the message texts. The findings reach serialize_preview_report through the report, which passes
 * each one to serialize_preview_finding and keeps their order.
 */
#include "tunsel-cli/reports/preview_report.h"

#include <algorithm>
#include <cmath>

#include "platform/text/number_form.h"

namespace tunsel::cli {
namespace {

using platform::text::shortest_decimal;

}  // namespace

std::vector<PreviewFinding> preview_findings(const PreviewStats& stats,
                                             double total_ink_limit_percent,
                                             double rich_black_cutoff_percent) {
  std::vector<PreviewFinding> out;
  // An empty preview divides by 1 instead of 0. The area is a fraction, not a percentage: 250
  // counted pixels of 1000 give 0.25.
  const double divisor = static_cast<double>(std::max<std::uint64_t>(stats.pixel_count, 1));
  // Adds a finding only for a count above zero, so a page without hits gives an empty list. The
  // order of the calls below is the order in the report.
  const auto add = [&](std::uint64_t count, const char* code, const char* severity,
                       std::string message) {
    if (count == 0) return;
    out.push_back(
        PreviewFinding{code, severity, static_cast<double>(count) / divisor, std::move(message)});
  };
  // Dividing by 2.55 turns the highest ink sum into a percentage, with 255 as 100%: 816 is shown
  // as 320%.
  add(stats.over_limit_pixels, "total-ink-over-limit", "warning",
      "The total ink is above " + shortest_decimal(total_ink_limit_percent) + "% (the highest is " +
          platform::text::fixed_decimal(stats.max_total_ink / 2.55, 0) +
          "%). The ink can set off or dry slowly there.");
  add(stats.white_overprint_pixels, "white-overprint", "risk",
      "White objects overprint and can disappear in print.");
  add(stats.rich_black_pixels, "rich-black", "warning",
      "Rich black: " + shortest_decimal(rich_black_cutoff_percent) +
          "% or more black with cyan, magenta or yellow. Small text and thin lines in rich "
          "black can print with color fringes.");
  add(stats.overprint_pixels, "overprint", "info",
      "Objects overprint: the inks under them stay. Check that this is intended.");
  return out;
}

Json serialize_preview_finding(const PreviewFinding& finding) {
  Json out = Json::object();
  out["code"] = finding.code;
  out["severity"] = finding.severity;
  out["area"] = finding.area;
  out["message"] = finding.message;
  return out;
}

Json serialize_preview_report(const PreviewReport& report) {
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  out["page"] = report.page;
  out["view"] = report.view;
  out["dpi"] = report.dpi;
  out["width"] = report.width;
  out["height"] = report.height;
  // A missing output path stays in the JSON as null, as does a missing region below, so readers
  // find both keys either way.
  out["out"] = report.out ? Json(*report.out) : Json(nullptr);
  if (report.region_pt) {
    Json region = Json::array();
    for (const double v : *report.region_pt) region.push_back(v);
    out["region_pt"] = std::move(region);
  } else {
    out["region_pt"] = nullptr;
  }
  out["colorants"] = report.colorants.empty() ? Json::array() : Json(report.colorants);
  out["warnings"] = serialize_warnings(report.warnings);
  out["overprint"] = report.overprint;
  out["hidden"] = report.hidden.empty() ? Json::array() : Json(report.hidden);
  out["total_ink_limit"] = platform::json::value_or_null(report.total_ink_limit);
  out["max_total_ink"] = platform::json::value_or_null(report.max_total_ink);
  out["area_over_limit"] = platform::json::value_or_null(report.area_over_limit);
  Json findings = Json::array();
  for (const PreviewFinding& f : report.findings) findings.push_back(serialize_preview_finding(f));
  out["findings"] = std::move(findings);
  return out;
}

}  // namespace tunsel::cli
