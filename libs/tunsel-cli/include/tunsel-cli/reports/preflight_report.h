// The preflight report "tunsel.preflight/1": the head, the input path, the runner's result
// flattened into the same object (profile, page_count, first_page, last_page, passed, counts,
// codes, findings, ink), then at_risk and next_steps. passed, counts and codes are derived
// from the findings when the report is written.
#pragma once

#include <string>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel/preflight/finding.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/preflight/runner.h"

namespace tunsel::cli {

using platform::json::Json;

inline constexpr std::string_view kPreflightSchema = "tunsel.preflight/1";

struct PreflightReport {
  ReportHead head = ReportHead::of(kPreflightSchema);
  std::string file;
  preflight::PreflightResult result;
  bool at_risk = false;
  std::vector<preflight::NextStep> next_steps;
};

// The report of a run: at_risk and next_steps from the result's findings.
PreflightReport make_preflight_report(std::string file, preflight::PreflightResult result);

Json serialize_preflight_report(const PreflightReport& report);
// Writes "profile" .. "ink" into `out`.
void serialize_preflight_result(const preflight::PreflightResult& result, Json& out);
Json serialize_profile(const preflight::Profile& profile);
// One key per check the profile runs, in check order, with its severity.
Json serialize_profile_checks(const preflight::Profile& profile);
Json serialize_counts(const preflight::Counts& counts);
Json serialize_preflight_finding(const preflight::PreflightFinding& finding);
// A Count as an integer, a Number as a double (3 against 3.0), lists as arrays.
Json serialize_finding_value(const preflight::FindingValue& value);
Json serialize_finding_values(const preflight::FindingValues& values);
Json serialize_page_box(const preflight::PageBox& box);
Json serialize_page_ink(const preflight::PageInk& ink);
Json serialize_next_step(const preflight::NextStep& step);

}  // namespace tunsel::cli
