// The pdf_info command: page sizes, pixel sizes, colorants, object counts, recording warnings
// and times of each page of a range, from recording alone ("tunsel.info/1").
#pragma once

#include <expected>
#include <string>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/info_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

std::expected<InfoReport, CliError> run_pdf_info(const std::string& path,
                                                 const CommonOptions& options);

}  // namespace tunsel::cli
