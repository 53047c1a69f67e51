/*
 * Extracts the text of a page range into a report, and offers this as a tool. run_extract_text
 * opens the document first, because the page range is parsed against its page count, then adds one
 * report entry per page in ascending order. call_extract_text turns the tool arguments into that
 * call and its result into JSON.
 */
#include "tunsel-cli/tools/extract_text.h"

#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel/text.h"

namespace tunsel::cli {

std::expected<TextReport, CliError> run_extract_text(const std::string& path,
                                                     const CommonOptions& options) {
  auto document = open_pdf_for_tool(path);
  if (!document) return std::unexpected(document.error());
  auto range = parse_page_range(options, document->page_count());
  if (!range) return std::unexpected(range.error());
  TextReport report;
  report.file = path;
  // Page numbers are 1-based and both ends are included, while the extractor takes an index from
  // 0: page 1 reads index 0.
  for (std::uint64_t number = range->first; number <= range->last; ++number) {
    auto text = extract_page_text(*document, number - 1, options.annotation_mode);
    // One failing page ends the run, and the pages already extracted are dropped with the report.
    if (!text) {
      return std::unexpected(CliError{
          "failed", path + ": page " + std::to_string(number) + ": " + text.error().message()});
    }
    report.pages.push_back(text_page(number, *text));
  }
  return report;
}

namespace {

Json call_extract_text(const ToolArguments& arguments) {
  return command_tool_result(run_extract_text(*arguments.text("path"), arguments.common()),
                             serialize_text_report);
}

// dpi and the profiles are read, and refused when of the wrong type, but not used.
constexpr ToolArgument kArguments[] = {
    shared_dpi(150, 0),     shared_first_page(2),  shared_last_page(3),
    shared_cmyk_profile(0), shared_rgb_profile(0), shared_path(1),
};

}  // namespace

constexpr ToolTable extract_text_tool{
    .name = "extract_text",
    .title = "Extract text",
    .description =
        "The Unicode text of each page, line by line, with the position (points from the "
        "top-left corner), font size and direction of each line. Includes invisible text such as "
        "OCR layers. Glyphs without a Unicode value are counted (glyphs_without_unicode) and left "
        "out. Fast; renders nothing.",
    .read_only = true,
    .arguments = kArguments,
    .run = call_extract_text};

}  // namespace tunsel::cli
