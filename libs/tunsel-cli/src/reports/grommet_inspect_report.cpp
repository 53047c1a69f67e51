/*
 * Serializes the result of a grommet inspection with camelCase keys.
 * serialize_grommet_inspect_report builds the page and warning arrays first, then moves them into
 * the object among the plain fields. Enums go out by the names that the grommet functions give
 * them, while sizes, read statistics and issues use the JSON forms supplied by the grommet code
 * itself.
 */
#include "tunsel-cli/reports/grommet_inspect_report.h"

#include <cmath>

namespace tunsel::cli {
namespace {

// JSON has no infinity or NaN, so such a value becomes null; 1.5 stays 1.5.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

Json serialize_size_mm_value(const grommet::SizeMm& size) { return grommet::size_mm_json(size); }

Json serialize_read_stats(const grommet::ReadStats& stats) { return stats.to_json(); }

Json serialize_issue(const grommet::Issue& issue) { return issue.to_json(); }

Json serialize_earlier_marks(const std::optional<grommet::EarlierMarks>& marks) {
  // No earlier marks gives JSON null, which readers can tell from marks whose settings are an
  // empty object.
  if (!marks) return nullptr;
  Json settings = Json::object();
  for (const auto& [key, value] : marks->settings) settings[key] = value;
  Json out = Json::object();
  out["base"] = marks->base;
  out["settings"] = std::move(settings);
  return out;
}

Json serialize_size_match(const grommet::SizeMatch& match) {
  Json out = Json::object();
  out["state"] = std::string(grommet::size_state_name(match.state));
  out["scale"] = number(match.scale);
  out["quarterTurns"] = match.quarter_turns;
  out["turnAmbiguous"] = match.turn_ambiguous;
  // null has two causes here: there is no margin, or the margin is not finite.
  out["marginMm"] = match.margin_mm ? number(*match.margin_mm) : Json(nullptr);
  out["expectedIndex"] = match.expected_index ? Json(*match.expected_index) : Json(nullptr);
  out["fileSizeMm"] = serialize_size_mm_value(match.file_size_mm);
  out["orderSizeMm"] =
      match.order_size_mm ? serialize_size_mm_value(*match.order_size_mm) : Json(nullptr);
  return out;
}

Json serialize_grommet_page_info(const grommet::PageInfo& page) {
  Json out = Json::object();
  // The index goes out as it stands, with no 1 added, unlike the page number that report_pages
  // makes for the grommets report.
  out["index"] = page.index;
  out["boxKind"] = std::string(grommet::box_kind_name(page.box_kind));
  out["rotate"] = page.rotate;
  out["userUnit"] = number(page.user_unit);
  out["frameMm"] = serialize_size_mm_value(page.frame_mm);
  return out;
}

Json serialize_grommet_inspect_report(const grommet::InspectReport& report) {
  Json pages = Json::array();
  for (const auto& page : report.pages) pages.push_back(serialize_grommet_page_info(page));
  Json warnings = Json::array();
  for (const auto& issue : report.warnings) warnings.push_back(serialize_issue(issue));
  Json out = Json::object();
  out["fileLength"] = report.file_length;
  out["baseLength"] = report.base_length;
  out["pdfVersion"] = report.pdf_version;
  out["xrefKind"] = std::string(grommet::xref_kind_name(report.xref_kind));
  out["pageCount"] = report.page_count;
  // The local array is moved from here, so it must not be read further down.
  out["pages"] = std::move(pages);
  out["sizeMatch"] = serialize_size_match(report.size_match);
  out["markColor"] = std::string(grommet::mark_color_name(report.mark_color));
  out["signature"] = std::string(grommet::signature_kind_name(report.signature));
  out["earlierMarks"] = serialize_earlier_marks(report.earlier_marks);
  out["warnings"] = std::move(warnings);
  out["stats"] = serialize_read_stats(report.stats);
  return out;
}

}  // namespace tunsel::cli
