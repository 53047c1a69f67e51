#include "tunsel-cli/tools/check_transparency.h"

#include <memory>
#include <utility>
#include <vector>

#include "tools/tool_files.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"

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
  report.cmyk_profile = common.cmyk_profile;
  report.analysis = std::move(*analysis);
  return report;
}

Json check_transparency_arm(const Json& arguments) {
  auto common = render_range_arguments(arguments, 150);
  if (!common) return tool_error_result(common.error());
  auto sample_dpi = number_argument(arguments, "sample_dpi");
  if (!sample_dpi) return tool_error_result(sample_dpi.error());
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  return command_tool_result(run_check_transparency(*path, *common, sample_dpi->value_or(50)),
                             serialize_transparency_report);
}

}  // namespace tunsel::cli
