// `tunsel-dev info FILE [--page N | --first-page A --last-page B] [--dpi D]
// [--cmyk-profile FILE]`: the pdf_info tool's report of the pages.
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-cli/reports/info_report.h"
#include "tunsel-cli/tools/pdf_info.h"

namespace tunsel::dev {
namespace {

// parse_page_command hands options to the callback, which fills range as a side effect. The range
// is therefore complete only after parsing has returned, and tool_options must not be called
// earlier.
int run(std::span<const std::string> argv) {
  PageRangeArgs range;
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           // Three outcomes come back: an error for a bad range option, true for
                           // one that was taken, and false for an option that is not about the
                           // range.
                           auto taken = take_range_option(option, next, range);
                           // Passes the error and the true result on as they are. Only false goes
                           // further and becomes the unknown-option error, so this callback itself
                           // never returns false.
                           if (!taken || *taken) return taken;
                           return std::unexpected(invalid_option("unknown option: " + option,
                                                                 "run `tunsel-dev info --help`"));
                         });
  if (!args) return fail_with(args.error());
  // Combines the raw arguments, the parsed page options and the range into the options of the
  // pdf_info tool, so the report comes from that tool's own code.
  auto report = cli::run_pdf_info(args->file, tool_options(argv, *args, range));
  if (!report) return fail_with(report.error());
  return print_json(cli::serialize_info_report(*report));
}
const CommandRegistration registration{Command{
    "info", "page sizes, colorants, object counts and warnings of pages",
    "usage: tunsel-dev info FILE [--page N | --first-page A --last-page B] [--dpi D]\n"
    "                       [--cmyk-profile FILE]\n\n"
    "Records each page (all pages by default; nothing is rendered) and prints the\n"
    "\"tunsel.info/1\" report: the page count, and per page its size in points and\n"
    "millimetres, its pixel size at D dpi (150 by default), its colorants, the counts of its\n"
    "objects, its recording warnings and the time recording took.\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, no-pages, page-range,\n"
    "invalid-option.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
