#include "tunsel-cli/tools/pdf_info.h"

#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"

namespace tunsel::cli {

std::expected<InfoReport, CliError> run_pdf_info(const std::string& path,
                                                 const CommonOptions& options) {
  auto run = open_tool_page_run(path, options);
  if (!run) return std::unexpected(run.error());
  const SourceDocument& document = run->document;
  const PageRange& range = run->range;
  InfoReport report;
  report.file = path;
  report.page_count = document.page_count();
  for (std::uint64_t number = range.first; number <= range.last; ++number) {
    // One display list at a time: each page is released before the next is recorded.
    auto page = record_page_for_tool(path, document, number, run->record);
    if (!page) return std::unexpected(page.error());
    report.pages.push_back(info_page(number, page->page, options.dpi, page->record_ms));
  }
  return report;
}

Json pdf_info_arm(const Json& arguments) {
  auto options = render_range_arguments(arguments, 150);
  if (!options) return tool_error_result(options.error());
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  return command_tool_result(run_pdf_info(*path, *options), serialize_info_report);
}

}  // namespace tunsel::cli
