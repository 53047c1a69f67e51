// The add_bleed tool: bleed added around the pages of a PDF, written as a new file that never
// replaces anything that is there.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/bleed_report.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-pdf/bleed/bleed_records.h"

namespace tunsel::cli {

// "auto", "fill" or "mirror", exactly; else "invalid-option" "method must be auto, fill or
// mirror.".
std::expected<pdf::BleedMethod, CliError> parse_bleed_method(std::string_view text);

std::expected<BleedReport, CliError> run_add_bleed(const std::string& path,
                                                   const std::optional<std::string>& out,
                                                   const CommonOptions& common,
                                                   pdf::BleedOptions options);

}  // namespace tunsel::cli
