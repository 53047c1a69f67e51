// `tunsel-dev info FILE [--page N | --first-page A --last-page B] [--dpi D]
// [--cmyk-profile FILE]`: records each page and prints the "tunsel.info/1" report.
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "page_range.h"
#include "tunsel-cli/reports/info_report.h"

namespace tunsel::dev {
namespace {

int run(std::span<const std::string> argv) {
  PageRangeArgs range;
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           auto taken = take_range_option(option, next, range);
                           if (!taken || *taken) return taken;
                           return std::unexpected(invalid_option("unknown option: " + option,
                                                                 "run `tunsel-dev info --help`"));
                         });
  if (!args) return fail_with(args.error());
  auto pages = open_page_run(argv, *args, range);
  if (!pages) return fail_with(pages.error());

  cli::InfoReport report;
  report.file = args->file;
  report.page_count = pages->document.page_count();
  for (std::size_t number = pages->span.first; number <= pages->span.last; ++number) {
    auto page = record_timed_page(pages->document, number, pages->record);
    if (!page) return fail_with(page.error());
    report.pages.push_back(cli::info_page(number, page->page, args->dpi, page->record_ms));
  }
  return print_json(cli::serialize_info_report(report));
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
