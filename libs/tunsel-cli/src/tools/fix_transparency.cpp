/*
 * Rewrites a PDF so that its transparency carries less risk, and reports the risk before and
 * after. run_fix_transparency checks the output options, loads the input and the color profiles,
 * applies the fix in memory, analyzes the new bytes again if anything changed, and only then
 * writes the file. A dry run takes the same path but stops short of writing. call_fix_transparency
 * maps the tool arguments onto it.
 */
#include "tunsel-cli/tools/fix_transparency.h"

#include <memory>
#include <utility>
#include <vector>

#include "tools/tool_files.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel-pdf/transparency/fix_transparency.h"

namespace tunsel::cli {
namespace {

// The hint shows a usable output name derived from the input path, so either broken output rule
// comes with an example.
CliError output_rule_error(std::string message, const std::string& path) {
  return CliError{"invalid-option", std::move(message),
                  "for example --out " + default_fixed_output_path(path).string()};
}

}  // namespace

std::expected<FixTransparencyReport, CliError> run_fix_transparency(
    const std::string& path, const std::optional<std::string>& out, const CommonOptions& common,
    const FixTransparencyOptions& options) {
  // Both output rules are tested before the input or a profile is read, so a wrong option costs no
  // work.
  if (!out && !options.dry_run)
    return std::unexpected(output_rule_error("give --out <file.pdf>, or use --dry-run", path));
  // This also holds in a dry run: an output path that is given must differ from the input even
  // though nothing will be written.
  if (out && paths_refer_to_same_file(*out, path))
    return std::unexpected(
        output_rule_error("the output file must differ from the input file", path));
  auto bytes = read_tool_input(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto colors = load_icc_profile(common);
  if (!colors) return std::unexpected(colors.error());

  pdf::FixTransparencyOptions fix;
  fix.scan = transparency_scan_options(*colors, options.sample_dpi);
  // The option says what to do and the fix says what to leave alone, hence the negation.
  fix.keep_blending_space = !options.set_blending_spaces;
  fix.preblend = options.preblend;
  // The input goes to the fix, which lets it go once the update is saved; from then on only
  // the new bytes are held, and the second analysis reads them where they are.
  auto fixed = pdf::fix_transparency_in_pdf(
      std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), fix);
  if (!fixed) return std::unexpected(transparency_failure_error(path, fixed.error()));
  // Shared ownership lets the second analysis and the write use the same buffer without a copy.
  // The bytes are moved out here, so fixed->bytes must not be read after this.
  const auto output = std::make_shared<const std::vector<std::uint8_t>>(std::move(fixed->bytes));

  FixTransparencyReport report;
  report.file = path;
  report.dry_run = options.dry_run;
  report.at_risk_before = pdf::transparency_at_risk(fixed->analysis);
  // Without changes there is nothing to analyze again, and at_risk_after keeps its initial value.
  if (!fixed->changes.empty()) {
    auto after = pdf::analyze_transparency(output, fix.scan);
    if (!after) return std::unexpected(transparency_failure_error(path, after.error()));
    report.at_risk_after = pdf::transparency_at_risk(*after);
  }
  // The file is written even when the list of changes is empty, so a successful run that is not a
  // dry run leaves an output file.
  if (out && !options.dry_run) {
    if (auto written = write_replacing(*out, *output); !written)
      return std::unexpected(written.error());
    report.out = out;
    report.written = true;
  }
  // Moved only now, because the test for a second analysis above still needs the list.
  report.changes = std::move(fixed->changes);
  report.skipped = std::move(fixed->skipped);
  return report;
}

namespace {

Json call_fix_transparency(const ToolArguments& arguments) {
  FixTransparencyOptions options;
  options.preblend = arguments.flag("preblend");
  // Negated here and again in run_fix_transparency: keep_blending_space given makes
  // set_blending_spaces false, which makes the fix keep them.
  options.set_blending_spaces = !arguments.flag("keep_blending_space");
  options.sample_dpi = *arguments.number("sample_dpi");
  options.dry_run = arguments.flag("dry_run");
  return command_tool_result(run_fix_transparency(*arguments.text("path"), arguments.text("out"),
                                                  arguments.common(), options),
                             serialize_fix_transparency_report);
}

constexpr ToolArgument kArguments[] = {
    shared_dpi(150, 0),
    shared_first_page(2),
    shared_last_page(3),
    shared_cmyk_profile(5),
    shared_rgb_profile(4),
    flag_row("preblend", 8,
             "Also replace transparent images on solid backgrounds with opaque CMYK "
             "images. RGB images need cmyk_profile or an output intent. Default: false."),
    flag_row("keep_blending_space", 9, "Do not change blending spaces. Default: false."),
    sample_dpi_argument(6),
    flag_row("dry_run", 10, "Report what would change, but write nothing. Default: false."),
    path_row("out", 7, "The fixed PDF file. Must differ from path. Not needed with dry_run."),
    shared_path(1),
};

}  // namespace

constexpr ToolTable fix_transparency_tool{
    .name = "fix_transparency",
    .title = "Fix transparency for RIPs",
    .description =
        "Sets transparency blending spaces to CMYK and, with preblend, replaces transparent "
        "images on solid backgrounds with opaque CMYK images. Writes an incremental update to a "
        "new file; the input is not changed. Reports whether the risk is gone.",
    .read_only = false,
    .arguments = kArguments,
    .run = call_fix_transparency};

}  // namespace tunsel::cli
