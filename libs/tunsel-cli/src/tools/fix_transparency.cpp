#include "tunsel-cli/tools/fix_transparency.h"

#include <memory>
#include <utility>
#include <vector>

#include "tools/tool_files.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel-pdf/transparency/fix_transparency.h"

namespace tunsel::cli {
namespace {

CliError output_rule_error(std::string message, const std::string& path) {
  return CliError{"invalid-option", std::move(message),
                  "for example --out " + default_fixed_output_path(path).string()};
}

}  // namespace

std::expected<FixTransparencyReport, CliError> run_fix_transparency(
    const std::string& path, const std::optional<std::string>& out, const CommonOptions& common,
    const FixTransparencyOptions& options) {
  if (!out && !options.dry_run)
    return std::unexpected(output_rule_error("give --out <file.pdf>, or use --dry-run", path));
  if (out && paths_refer_to_same_file(*out, path))
    return std::unexpected(
        output_rule_error("the output file must differ from the input file", path));
  auto bytes = read_tool_input(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto colors = load_icc_profile(common);
  if (!colors) return std::unexpected(colors.error());

  pdf::FixTransparencyOptions fix;
  fix.scan = transparency_scan_options(*colors, options.sample_dpi);
  fix.keep_blending_space = !options.set_blending_spaces;
  fix.preblend = options.preblend;
  // The input goes to the fix, which lets it go once the update is saved; from then on only
  // the new bytes are held, and the second analysis reads them where they are.
  auto fixed = pdf::fix_transparency_in_pdf(
      std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), fix);
  if (!fixed) return std::unexpected(transparency_failure_error(path, fixed.error()));
  const auto output = std::make_shared<const std::vector<std::uint8_t>>(std::move(fixed->bytes));

  FixTransparencyReport report;
  report.file = path;
  report.dry_run = options.dry_run;
  report.at_risk_before = pdf::transparency_at_risk(fixed->analysis);
  if (!fixed->changes.empty()) {
    auto after = pdf::analyze_transparency(output, fix.scan);
    if (!after) return std::unexpected(transparency_failure_error(path, after.error()));
    report.at_risk_after = pdf::transparency_at_risk(*after);
  }
  if (out && !options.dry_run) {
    if (auto written = write_replacing(*out, *output); !written)
      return std::unexpected(written.error());
    report.out = out;
    report.written = true;
  }
  report.changes = std::move(fixed->changes);
  report.skipped = std::move(fixed->skipped);
  return report;
}

Json fix_transparency_arm(const Json& arguments) {
  auto common = render_range_arguments(arguments, 150);
  if (!common) return tool_error_result(common.error());
  FixTransparencyOptions options;
  auto preblend = bool_argument(arguments, "preblend");
  if (!preblend) return tool_error_result(preblend.error());
  options.preblend = *preblend;
  auto keep = bool_argument(arguments, "keep_blending_space");
  if (!keep) return tool_error_result(keep.error());
  options.set_blending_spaces = !*keep;
  auto sample_dpi = number_argument(arguments, "sample_dpi");
  if (!sample_dpi) return tool_error_result(sample_dpi.error());
  options.sample_dpi = sample_dpi->value_or(50);
  auto dry_run = bool_argument(arguments, "dry_run");
  if (!dry_run) return tool_error_result(dry_run.error());
  options.dry_run = *dry_run;
  auto out = path_argument(arguments, "out");
  if (!out) return tool_error_result(out.error());
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  return command_tool_result(run_fix_transparency(*path, *out, *common, options),
                             serialize_fix_transparency_report);
}

}  // namespace tunsel::cli
