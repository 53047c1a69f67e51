/*
 * Implements the check_transparency tool, from its argument rows to its JSON result. The table at
 * the end makes it callable: its function unpacks the arguments, runs the check and hands the
 * outcome to command_tool_result with the serializer. The check itself reads the input, loads the
 * colour profiles and analyses the bytes, stopping at the first failure.
 */
#include "tunsel-cli/tools/check_transparency.h"

#include <memory>
#include <utility>
#include <vector>

#include "tools/tool_files.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"

namespace tunsel::cli {

std::expected<TransparencyReport, CliError> run_check_transparency(const std::string& path,
                                                                   const CommonOptions& common,
                                                                   double sample_dpi) {
  auto bytes = read_tool_input(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto colors = load_icc_profile(common);
  if (!colors) return std::unexpected(colors.error());
  // The analysis reads the input where it is: one buffer of the file, not two.
  auto analysis = pdf::analyze_transparency(
      std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)),
      transparency_scan_options(*colors, sample_dpi));
  if (!analysis) return std::unexpected(transparency_failure_error(path, analysis.error()));
  TransparencyReport report;
  report.file = path;
  // Records the path that was asked for, not the loaded profile.
  report.cmyk_profile = common.cmyk_profile;
  report.analysis = std::move(*analysis);
  return report;
}

namespace {

// The dereferences need both values to be present, so the arguments must have been read through
// kArguments, as call_tool does before it calls `run`.
Json call_check_transparency(const ToolArguments& arguments) {
  return command_tool_result(run_check_transparency(*arguments.text("path"), arguments.common(),
                                                    *arguments.number("sample_dpi")),
                             serialize_transparency_report);
}

// 150 is the default dpi, given where render_range_arguments passes its default_dpi.
constexpr ToolArgument kArguments[] = {
    shared_dpi(150, 0),    shared_first_page(2),   shared_last_page(3), shared_cmyk_profile(5),
    shared_rgb_profile(4), sample_dpi_argument(6), shared_path(1),
};

}  // namespace

constexpr ToolTable check_transparency_tool{
    .name = "check_transparency",
    .title = "Check transparency for RIPs",
    .description =
        "Finds transparent images on solid backgrounds and transparency blending "
        "spaces that are not CMYK. Some RIPs print these with color changes. Returns "
        "findings with codes and the commands that fix them.",
    .read_only = true,
    .arguments = kArguments,
    .run = call_check_transparency};

}  // namespace tunsel::cli
