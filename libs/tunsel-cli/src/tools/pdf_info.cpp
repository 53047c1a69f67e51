/*
 * Collects size, colorant and object data for a range of PDF pages and returns it as one report.
 * call_pdf_info passes the tool arguments to run_pdf_info, which opens the document, records page
 * after page and adds one row for each; the table at the end ties this to the tool's name.
 */
#include "tunsel-cli/tools/pdf_info.h"

#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"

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
  // Pages count from 1 and the range includes its last page: 2 to 4 gives three rows.
  for (std::uint64_t number = range.first; number <= range.last; ++number) {
    // One display list at a time: each page is released before the next is recorded.
    auto page = record_page_for_tool(path, document, number, run->record);
    // One page that cannot be recorded ends the run, and the rows gathered so far are dropped.
    if (!page) return std::unexpected(page.error());
    report.pages.push_back(info_page(number, page->page, options.dpi, page->record_ms));
  }
  return report;
}

namespace {

Json call_pdf_info(const ToolArguments& arguments) {
  return command_tool_result(run_pdf_info(*arguments.text("path"), arguments.common()),
                             serialize_info_report);
}

constexpr ToolArgument kArguments[] = {
    shared_dpi(150, 4),     shared_first_page(2),  shared_last_page(3),
    shared_cmyk_profile(5), shared_rgb_profile(6), shared_path(1),
};

}  // namespace

constexpr ToolTable pdf_info_tool{
    .name = "pdf_info",
    .title = "PDF page information",
    .description =
        "Page sizes (pt and mm), colorants (process and spot colors), object counts "
        "and rendering warnings of each page. Fast; renders nothing.",
    .read_only = true,
    .arguments = kArguments,
    .run = call_pdf_info};

}  // namespace tunsel::cli
