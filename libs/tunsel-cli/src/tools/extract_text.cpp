#include "tunsel-cli/tools/extract_text.h"

#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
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
  for (std::uint64_t number = range->first; number <= range->last; ++number) {
    auto text = extract_page_text(*document, number - 1, options.annotation_mode);
    if (!text) {
      return std::unexpected(CliError{
          "failed", path + ": page " + std::to_string(number) + ": " + text.error().message()});
    }
    report.pages.push_back(text_page(number, *text));
  }
  return report;
}

Json extract_text_arm(const Json& arguments) {
  // dpi and the profiles are read, and refused when of the wrong type, but not used.
  auto options = render_range_arguments(arguments, 150);
  if (!options) return tool_error_result(options.error());
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  return command_tool_result(run_extract_text(*path, *options), serialize_text_report);
}

}  // namespace tunsel::cli
