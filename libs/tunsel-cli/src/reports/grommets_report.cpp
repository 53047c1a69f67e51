/*
 * Serializes the outcome of placing grommet marks with snake_case keys, and prepares two of the
 * lists such a report holds. report_warnings and report_pages turn grommet issues and a grommet
 * plan into report records; serialize_grommets_report writes records of these types below the
 * shared file head.
 */
#include "tunsel-cli/reports/grommets_report.h"

#include <cmath>

#include "tunsel-cli/reports/file_report.h"
#include "tunsel-grommet/grommet_planning.h"

namespace tunsel::cli {
namespace {

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Keeps two entries in the given order: a value that is not finite becomes null in its place, so
// the other does not shift.
Json pair(double a, double b) { return Json::array({number(a), number(b)}); }

}  // namespace

Json serialize_grommet_size_match(const GrommetSizeMatch& match) {
  Json out = Json::object();
  out["state"] = match.state;
  out["scale"] = number(match.scale);
  out["quarter_turns"] = match.quarter_turns;
  out["turn_ambiguous"] = match.turn_ambiguous;
  out["file_size_mm"] = pair(match.file_size_mm.width, match.file_size_mm.height);
  // No order size gives a single null, not a pair of nulls.
  out["order_size_mm"] = match.order_size_mm
                             ? pair(match.order_size_mm->width, match.order_size_mm->height)
                             : Json(nullptr);
  out["margin_mm"] = match.margin_mm ? number(*match.margin_mm) : Json(nullptr);
  return out;
}

Json serialize_grommet_page(const GrommetPage& page) {
  Json marks = Json::array();
  for (const auto& mark : page.marks_mm) marks.push_back(pair(mark.x, mark.y));
  Json out = Json::object();
  out["page"] = page.page;
  out["count"] = page.count;
  out["marks_mm"] = std::move(marks);
  out["mirrored"] = page.mirrored;
  return out;
}

Json serialize_grommet_warning(const GrommetWarning& warning) {
  Json out = Json::object();
  out["code"] = warning.code;
  out["values"] = warning.values;
  return out;
}

Json serialize_grommet_finding(const grommet::GrommetFinding& finding) {
  Json out = Json::object();
  out["code"] = finding.code;
  out["severity"] = finding.severity;
  out["message"] = finding.message;
  return out;
}

Json serialize_grommet_request_value(const grommet::GrommetRequest& request) {
  return grommet::grommet_request_json(request);
}

Json serialize_grommets_report(const GrommetsReport& report) {
  Json out = serialize_file_report_head(report.head, report.file, report.out);
  out["dry_run"] = report.dry_run;
  out["written"] = report.written;
  out["request"] = report.request;
  out["pdf_version"] = report.pdf_version;
  out["page_count"] = report.page_count;
  out["mark_color"] = report.mark_color;
  out["size_match"] = serialize_grommet_size_match(report.size_match);
  out["replaced_earlier_marks"] = report.replaced_earlier_marks;
  out["pages"] = serialize_records(report.pages, serialize_grommet_page);
  out["total_count"] = report.total_count;
  out["warnings"] = serialize_records(report.warnings, serialize_grommet_warning);
  out["findings"] = serialize_records(report.findings, serialize_grommet_finding);
  out["base_length"] = report.base_length;
  out["tail_length"] = report.tail_length;
  // Derived, not stored: a base of 1000 and a tail of 200 give 1200.
  out["output_length"] = report.base_length + report.tail_length;
  return out;
}

std::vector<GrommetWarning> report_warnings(std::span<const grommet::Issue> issues) {
  std::vector<GrommetWarning> out;
  for (const grommet::Issue& issue : issues) {
    GrommetWarning warning{grommet::camel_to_kebab(issue.code), issue.to_json()["values"]};
    bool repeated = false;
    for (const GrommetWarning& listed : out) {
      // Two issues count as the same when code and values both match, whatever else differs
      // between them. The first is kept, so A, B, A gives A, B; the same code with other values
      // stays listed.
      repeated = repeated || (listed.code == warning.code && listed.values == warning.values);
    }
    if (!repeated) out.push_back(std::move(warning));
  }
  return out;
}

std::vector<GrommetPage> report_pages(const grommet::GrommetPlan& plan,
                                      std::span<const std::uint64_t> pages) {
  std::vector<GrommetPage> out;
  // frames and pages run in parallel, one slot for each page, and the shorter of the two ends the
  // loop.
  for (std::size_t slot = 0; slot < plan.frames.size() && slot < pages.size(); ++slot) {
    const auto& frame = plan.frames[slot];
    // A slot without a frame or without marks gives no entry, so a position in the result need not
    // equal its slot.
    if (!frame || frame->count == 0) continue;
    // The number comes from pages, not from the slot, and is raised by 1: pages 2 and 5 are
    // reported as 3 and 6.
    out.push_back({pages[slot] + 1, frame->count, frame->marks_mm, frame->mirrored});
  }
  return out;
}

}  // namespace tunsel::cli
