// `tunsel-dev coverage FILE [--page N | --first-page A --last-page B] [--dpi D]
// [--no-overprint] [--cmyk-profile FILE]`: renders each page only to count its ink and
// prints the "tunsel.coverage/1" report; writes nothing.
#include <atomic>
#include <chrono>
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "page_range.h"
#include "tunsel-cli/reports/coverage_report.h"
#include "tunsel-cli/reports/render_report.h"
#include "tunsel/coverage_sink.h"
#include "tunsel/page_render_input.h"

namespace tunsel::dev {
namespace {

int run(std::span<const std::string> argv) {
  PageRangeArgs range;
  bool overprint = true;
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           if (option == "--no-overprint") return overprint = false, false;
                           auto taken = take_range_option(option, next, range);
                           if (!taken || *taken) return taken;
                           return std::unexpected(invalid_option(
                               "unknown option: " + option, "run `tunsel-dev coverage --help`"));
                         });
  if (!args) return fail_with(args.error());
  auto pages = open_page_run(argv, *args, range);
  if (!pages) return fail_with(pages.error());
  const RenderOptions options = separation_render_options(args->dpi, overprint);

  cli::RenderReport report{cli::ReportHead::of(cli::kCoverageSchema), args->file, std::nullopt, {}};
  for (std::size_t number = pages->span.first; number <= pages->span.last; ++number) {
    auto page = record_timed_page(pages->document, number, pages->record);
    if (!page) return fail_with(page.error());
    const auto start = std::chrono::steady_clock::now();
    CoverageAccumulator coverage(page->page.colorants.size());
    CoverageSink sink(coverage);
    std::atomic<bool> pattern_limit{false};
    auto rendered =
        render_bands_coverage(page_render_input(page->page, options, pattern_limit), sink);
    if (!rendered) {
      const auto* error = std::get_if<RenderError>(&rendered.error());
      return fail_with(cli_error("render-failed", error ? error->message : "the render failed"));
    }
    RecordWarningSet render_warnings;
    if (pattern_limit.load()) render_warnings.insert(RecordWarning::TilingPatternLimit);
    const PixelSize size = page_pixel_size(page->page.width_pt, page->page.height_pt, args->dpi);
    report.pages.push_back(cli::coverage_page_manifest(
        number, args->dpi, size.width, size.height, page->page, coverage, render_warnings,
        overprint, cli::Timings{page->record_ms, milliseconds_since(start)}));
  }
  return print_json(cli::serialize_render_report(report));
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
