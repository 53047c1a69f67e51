// The extract_text command: the text lines of each page of a range, with their positions,
// sizes and directions, and the glyphs without Unicode ("tunsel.text/1").
#pragma once

#include <expected>
#include <string>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/text_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

// Uses the page bounds and the annotation mode of `options`; renders nothing and loads no
// profile.
std::expected<TextReport, CliError> run_extract_text(const std::string& path,
                                                     const CommonOptions& options);

}  // namespace tunsel::cli
