#include "tunsel-cli/tools/ink_coverage.h"

#include <atomic>
#include <chrono>

#include "tunsel-cli/reports/coverage_report.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel/coverage_sink.h"
#include "tunsel/page_render_input.h"

namespace tunsel::cli {

std::expected<RenderReport, CliError> run_ink_coverage(const std::string& path,
                                                       const CommonOptions& options) {
  auto run = open_tool_page_run(path, options);
  if (!run) return std::unexpected(run.error());
  const SourceDocument& document = run->document;
  const PageRange& range = run->range;
  const RenderOptions render = command_render_options(options);

  RenderReport report{ReportHead::of(kCoverageSchema), path, std::nullopt, {}};
  for (std::uint64_t number = range.first; number <= range.last; ++number) {
    auto page = record_page_for_tool(path, document, number, run->record);
    if (!page) return std::unexpected(page.error());
    const auto start = std::chrono::steady_clock::now();
    CoverageAccumulator coverage(page->page.colorants.size());
    coverage.set_total_ink_limit_percent(options.limit);
    CoverageSink sink(coverage);
    std::atomic<bool> pattern_limit{false};
    auto rendered =
        render_bands_coverage(page_render_input(page->page, render, pattern_limit), sink);
    if (!rendered) {
      return std::unexpected(CliError{"render-failed", path + ": page " + std::to_string(number)});
    }
    RecordWarningSet render_warnings;
    if (pattern_limit.load()) render_warnings.insert(RecordWarning::TilingPatternLimit);
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    const PixelSize size = page_pixel_size(page->page.width_pt, page->page.height_pt, options.dpi);
    report.pages.push_back(coverage_page_manifest(
        number, options.dpi, size.width, size.height, page->page, coverage, render_warnings,
        options.simulate_overprint, Timings{page->record_ms, elapsed.count()}));
  }
  return report;
}

Json ink_coverage_arm(const Json& arguments) {
  auto limit = number_argument(arguments, "limit");
  if (!limit) return tool_error_result(limit.error());
  auto checked = parse_total_ink_limit(limit->value_or(300));
  if (!checked) return tool_error_result(checked.error());
  auto options = render_range_arguments(arguments, 150);
  if (!options) return tool_error_result(options.error());
  options->limit = *checked;
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  return command_tool_result(run_ink_coverage(*path, *options),
                             [](const RenderReport& r) { return serialize_render_report(r); });
}

}  // namespace tunsel::cli
