// The fix_transparency tool: blending spaces set to CMYK and, on request, transparent images
// on solid backgrounds replaced by opaque CMYK images, written as the input followed by one
// incremental update, with the risk measured before and after.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/fix_transparency_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

struct FixTransparencyOptions {
  double sample_dpi = 50;
  bool preblend = false;
  bool set_blending_spaces = true;
  bool dry_run = false;
};

std::expected<FixTransparencyReport, CliError> run_fix_transparency(
    const std::string& path, const std::optional<std::string>& out, const CommonOptions& common,
    const FixTransparencyOptions& options);

}  // namespace tunsel::cli
