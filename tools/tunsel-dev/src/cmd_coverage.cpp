// `tunsel-dev coverage FILE [--page N | --first-page A --last-page B] [--dpi D]
// [--no-overprint] [--cmyk-profile FILE]`: renders each page only to count its ink and
// prints the "tunsel.coverage/1" report; writes nothing.
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-cli/reports/render_report.h"
#include "tunsel-cli/tools/ink_coverage.h"

namespace tunsel::dev {
namespace {

// Splits the command line with the shared page-command parser, lets a callback deal with this
// command's own options, and hands the result to the ink coverage tool, whose report is printed as
// JSON. The callback writes into range and overprint by reference, so both must be read after the
// parser has returned. A failure in parsing or in the coverage run ends the command through
// fail_with, and no report is printed.
int run(std::span<const std::string> argv) {
  PageRangeArgs range;
  bool overprint = true;
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           // The comma operator clears overprint, then yields the second false as
                           // the result: the flag is accepted, and next was not used as its value.
                           if (option == "--no-overprint") return overprint = false, false;
                           auto taken = take_range_option(option, next, range);
                           // An error or a true result goes back as it is; false means the word is
                           // no range option either, so it is unknown.
                           if (!taken || *taken) return taken;
                           return std::unexpected(invalid_option(
                               "unknown option: " + option, "run `tunsel-dev coverage --help`"));
                         });
  if (!args) return fail_with(args.error());
  cli::CommonOptions options = tool_options(argv, *args, range);
  options.simulate_overprint = overprint;
  auto report = cli::run_ink_coverage(args->file, options);
  if (!report) return fail_with(report.error());
  return print_json(cli::serialize_render_report(*report));
}

const CommandRegistration registration{Command{
    "coverage", "count the ink coverage of pages without writing files",
    "usage: tunsel-dev coverage FILE [--page N | --first-page A --last-page B] [--dpi D]\n"
    "                           [--no-overprint] [--cmyk-profile FILE]\n\n"
    "Renders each page (all pages by default) at D dpi (150 by default) only to count its\n"
    "ink, and prints the \"tunsel.coverage/1\" report: per page the colorants, the coverage of\n"
    "every ink (mean, area; 0..1), the highest total ink, the share over 300 %, the\n"
    "warnings and the times. --no-overprint lets every object knock out the inks under it.\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, no-pages, page-range,\n"
    "invalid-option, render-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
