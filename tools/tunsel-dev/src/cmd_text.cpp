// `tunsel-dev text FILE [--page N | --first-page A --last-page B] [--annots 0|1|2]`: prints
// the text lines of each page as the "tunsel.text/1" report.
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-cli/reports/text_report.h"
#include "tunsel-cli/tools/extract_text.h"

namespace tunsel::dev {
namespace {

// The callback answers for one option at a time: true when it was taken, an error when it must be
// refused. It writes into range and annotation_mode, which are read only after the parse has
// succeeded.
int run(std::span<const std::string> argv) {
  PageRangeArgs range;
  std::uint8_t annotation_mode = 1;
  auto args = parse_page_command(
      argv,
      [&](const std::string& option,
          const std::string* next) -> std::expected<bool, cli::CliError> {
        if (option == "--annots") {
          // A missing value and a wrong one get the same message; the null test has to come first
          // because next is dereferenced right after it.
          if (next == nullptr || (*next != "0" && *next != "1" && *next != "2")) {
            return std::unexpected(invalid_option("--annots takes 0, 1 or 2"));
          }
          // The check above leaves only one-character texts from "0" to "2", so subtracting the
          // character zero gives the number itself: '2' - '0' is 2.
          annotation_mode = static_cast<std::uint8_t>((*next)[0] - '0');
          return true;
        }
        auto taken = take_range_option(option, next, range);
        // An error or a taken option is passed on unchanged. Only a plain false, meaning that it
        // isn't a range option either, goes on to the unknown-option error.
        if (!taken || *taken) return taken;
        return std::unexpected(
            invalid_option("unknown option: " + option, "run `tunsel-dev text --help`"));
      });
  if (!args) return fail_with(args.error());
  cli::CommonOptions options = tool_options(argv, *args, range);
  // Set by hand after tool_options, which is given only the arguments and the range and so can't
  // know the mode.
  options.annotation_mode = annotation_mode;
  auto report = cli::run_extract_text(args->file, options);
  if (!report) return fail_with(report.error());
  return print_json(cli::serialize_text_report(*report));
}

const CommandRegistration registration{Command{
    "text", "extract the text lines of pages with their positions",
    "usage: tunsel-dev text FILE [--page N | --first-page A --last-page B] [--annots 0|1|2]\n\n"
    "Prints the \"tunsel.text/1\" report: per page (all pages by default) the text lines in\n"
    "reading order with their start point, size and angle (points from the top-left corner),\n"
    "the page text, the glyph counts and a warning for glyphs without a Unicode value.\n"
    "--annots 0 reads the page content only, 1 (the default) also printing annotations,\n"
    "2 every annotation that is not hidden.\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, no-pages, page-range,\n"
    "invalid-option.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
