// The preflight command: the pages of a range checked against a print profile ("offset",
// "digital" or "large-format"), with the verdicts and the next step ("tunsel.preflight/1").
#pragma once

#include <expected>
#include <string>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/preflight_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

// An unknown profile name is refused before the file is opened.
std::expected<PreflightReport, CliError> run_preflight(const std::string& path,
                                                       const CommonOptions& options,
                                                       const std::string& profile_name);

}  // namespace tunsel::cli
