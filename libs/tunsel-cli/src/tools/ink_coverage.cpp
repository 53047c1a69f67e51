#include "tunsel-cli/tools/ink_coverage.h"

#include <tbb/task_arena.h>

#include "tunsel-cli/reports/coverage_report.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/coverage_pages.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"

namespace tunsel::cli {

std::expected<RenderReport, CliError> run_ink_coverage(const std::string& path,
                                                       const CommonOptions& options) {
  auto run = open_tool_page_run(path, options);
  if (!run) return std::unexpected(run.error());
  const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  auto pages = count_pages_coverage(path, *run, options, threads);
  if (!pages) return std::unexpected(pages.error());
  return RenderReport{ReportHead::of(kCoverageSchema), path, std::nullopt, std::move(*pages)};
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
