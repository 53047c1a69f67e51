// The report of the transparency fix ("tunsel.fix-transparency/1"): what it changed, what it
// left and why, and whether the file is at risk before and after.
#pragma once

#include <optional>
#include <string>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-pdf/transparency/fix_transparency.h"

namespace tunsel::cli {

using platform::json::Json;

struct FixTransparencyReport {
  ReportHead head = ReportHead::of("tunsel.fix-transparency/1");
  std::string file;
  std::optional<std::string> out;  // when written
  bool dry_run = false;
  bool written = false;
  std::vector<pdf::FixChange> changes;
  std::vector<pdf::FixSkip> skipped;
  bool at_risk_before = false;
  std::optional<bool> at_risk_after;  // none when nothing changed
};

Json serialize_fix_transparency_report(const FixTransparencyReport& report);
Json serialize_change_json(const pdf::FixChange& change);
Json serialize_skip_json(const pdf::FixSkip& skip);

}  // namespace tunsel::cli
