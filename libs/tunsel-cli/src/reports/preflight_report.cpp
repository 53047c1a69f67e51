/*
 * Builds the preflight report and its JSON. make_preflight_report takes the result of a run and
 * derives the risk flag and the next steps from its findings; serialize_preflight_report later
 * writes these stored values next to the result. Pass state, severity counts and counts per code
 * are instead worked out while serializing. They follow the findings if these change in between,
 * whereas the risk flag and the next steps do not.
 */
#include "tunsel-cli/reports/preflight_report.h"

#include <variant>

#include "platform/json/box_object.h"

namespace tunsel::cli {

using namespace tunsel::preflight;

PreflightReport make_preflight_report(std::string file, PreflightResult result) {
  PreflightReport report;
  report.file = std::move(file);
  // Both values have to be read from result.findings before result is moved into the report below,
  // as the move may leave the findings empty.
  report.at_risk = preflight_at_risk(result.findings);
  report.next_steps = preflight_next_steps(result.findings);
  report.result = std::move(result);
  return report;
}

Json serialize_profile_checks(const Profile& profile) {
  Json out = Json::object();
  // Check ids are made by casting 0 to kCheckCount - 1, so the enum has to number its checks from
  // 0 without gaps. A check for which the profile gives no severity has no key in the output.
  for (std::size_t i = 0; i < kCheckCount; ++i) {
    const auto id = static_cast<CheckId>(i);
    if (const auto severity = profile.severity_of(id)) {
      out[std::string(check_code(id))] = std::string(severity_name(*severity));
    }
  }
  return out;
}

Json serialize_profile(const Profile& profile) {
  Json out = Json::object();
  out["name"] = profile.name;
  out["description"] = profile.description;
  out["image_ppi"] = profile.image_ppi;
  out["image_ppi_error"] = profile.image_ppi_error;
  out["total_ink_percent"] = profile.total_ink_percent;
  out["min_bleed_mm"] = profile.min_bleed_mm;
  out["hairline_pt"] = profile.hairline_pt;
  out["small_text_pt"] = profile.small_text_pt;
  out["checks"] = serialize_profile_checks(profile);
  return out;
}

Json serialize_counts(const Counts& counts) {
  Json out = Json::object();
  out["error"] = counts.error;
  out["warning"] = counts.warning;
  out["info"] = counts.info;
  return out;
}

Json serialize_finding_value(const FindingValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        // T has to be the plain type here. Without the decay it would be a const reference,
        // neither is_same test would match, and lists would fall through to the last branch.
        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          Json list = Json::array();
          for (const std::string& s : v) list.push_back(s);
          return list;
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          Json list = Json::array();
          for (double d : v) list.push_back(d);
          return list;
        } else {
          // The other alternatives of the variant must convert to Json directly, or the visitor
          // does not compile.
          return Json(v);
        }
      },
      value.value);
}

Json serialize_finding_values(const FindingValues& values) {
  Json out = Json::object();
  for (const auto& [key, value] : values) out[key] = serialize_finding_value(value);
  return out;
}

Json serialize_page_box(const PageBox& box) {
  return platform::json::box_object(box.x, box.y, box.width, box.height);
}

Json serialize_preflight_finding(const PreflightFinding& finding) {
  Json out = Json::object();
  out["code"] = std::string(check_code(finding.code));
  out["severity"] = std::string(severity_name(finding.severity));
  // Page and bbox are null when absent, but boxes is left out when empty, so readers have to
  // handle both forms.
  out["page"] = finding.page ? Json(*finding.page) : Json(nullptr);
  out["bbox"] = finding.bbox ? serialize_page_box(*finding.bbox) : Json(nullptr);
  out["message"] = finding.message;
  out["values"] = serialize_finding_values(finding.values);
  if (!finding.boxes.empty()) {
    Json boxes = Json::array();
    for (const PageBox& box : finding.boxes) boxes.push_back(serialize_page_box(box));
    out["boxes"] = std::move(boxes);
  }
  return out;
}

Json serialize_page_ink(const PageInk& ink) {
  Json out = Json::object();
  out["page"] = ink.page;
  out["max_total_ink"] = ink.max_total_ink;
  out["area_over_limit"] = ink.area_over_limit;
  out["area_over_limit_mm2"] = ink.area_over_limit_mm2;
  out["sample_dpi"] = ink.sample_dpi;
  return out;
}

Json serialize_next_step(const NextStep& step) {
  Json out = Json::object();
  out["code"] = step.code;
  out["description"] = step.description;
  return out;
}

// Adds its keys to an object the caller supplies, so in the full report they sit at the top level
// beside the head and the file. A key of the same name set earlier would be overwritten.
void serialize_preflight_result(const PreflightResult& result, Json& out) {
  out["profile"] = serialize_profile(result.profile);
  out["page_count"] = result.page_count;
  out["first_page"] = result.first_page;
  out["last_page"] = result.last_page;
  out["passed"] = preflight_passed(result.findings);
  out["counts"] = serialize_counts(preflight_counts(result.findings));
  Json codes = Json::object();
  for (const auto& [code, count] : preflight_codes(result.findings)) codes[code] = count;
  out["codes"] = std::move(codes);
  Json findings = Json::array();
  for (const PreflightFinding& f : result.findings)
    findings.push_back(serialize_preflight_finding(f));
  out["findings"] = std::move(findings);
  Json ink = Json::array();
  for (const PageInk& page : result.ink) ink.push_back(serialize_page_ink(page));
  out["ink"] = std::move(ink);
}

Json serialize_preflight_report(const PreflightReport& report) {
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  serialize_preflight_result(report.result, out);
  out["at_risk"] = report.at_risk;
  Json steps = Json::array();
  for (const NextStep& step : report.next_steps) steps.push_back(serialize_next_step(step));
  out["next_steps"] = std::move(steps);
  return out;
}

}  // namespace tunsel::cli
