// The check_transparency tool: where a PDF's transparency can change colours on some RIPs,
// with the two command lines of the fix. Writes no file.
#pragma once

#include <expected>
#include <string>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/transparency_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

std::expected<TransparencyReport, CliError> run_check_transparency(const std::string& path,
                                                                   const CommonOptions& common,
                                                                   double sample_dpi);

}  // namespace tunsel::cli
