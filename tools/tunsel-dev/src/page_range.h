// The pages of the driver commands that take a page or a range: `--page N` for one page,
// `--first-page A --last-page B` for a range (either bound may be left out), all pages
// without them; and the recording of each page with its time.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "page_command.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel/raster/band_sink.h"
#include "tunsel/record.h"
#include "tunsel/recorded_page.h"
#include "tunsel/source_document.h"

namespace tunsel::dev {

struct PageRangeArgs {
  std::optional<std::size_t> page;
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
};

// Takes --first-page and --last-page with their value (answering true), leaves other options
// (false); a value that is not a whole number is an invalid-option error.
std::expected<bool, cli::CliError> take_range_option(const std::string& option,
                                                     const std::string* next, PageRangeArgs& range);

// Whether `argv` names one page with --page (whose value parse_page_command checks).
bool names_one_page(std::span<const std::string> argv);

struct PageSpan {
  std::size_t first = 1;  // from 1
  std::size_t last = 1;
};

// The pages to run over a document of `page_count` pages: "no-pages" for an empty document;
// "page-range" for a --page beyond the last page or an empty range. Bounds are cut to the
// document (a first page of 0 counts as 1, a last page past the end as the end).
std::expected<PageSpan, cli::CliError> resolve_page_span(const PageRangeArgs& range,
                                                         std::size_t page_count);

struct TimedPage {
  RecordedPage page;
  double record_ms = 0;
};

// Records page `page_number` (from 1), timed in milliseconds.
std::expected<TimedPage, cli::CliError> record_timed_page(const SourceDocument& document,
                                                          std::size_t page_number,
                                                          const RecordOptions& options);

// What a command over a page range starts from: the opened document, the pages and the
// recording options (with the CMYK profile of --cmyk-profile).
struct PageRun {
  SourceDocument document;
  PageSpan span;
  RecordOptions record;
};

// Loads the profile of `args`, opens its file and resolves the pages: `range`, or the one page
// of --page when `argv` names one.
std::expected<PageRun, cli::CliError> open_page_run(std::span<const std::string> argv,
                                                    const PageCommandArgs& args,
                                                    PageRangeArgs range);

// The tool commands' options of a driver command: its dpi, its CMYK profile and its pages
// (`range`, or the one page of --page when `argv` names one).
cli::CommonOptions tool_options(std::span<const std::string> argv, const PageCommandArgs& args,
                                const PageRangeArgs& range);

// The render options of the separation and coverage renders at `dpi`.
RenderOptions separation_render_options(double dpi, bool simulate_overprint);

// Milliseconds since `start` on the steady clock.
double milliseconds_since(std::chrono::steady_clock::time_point start);

}  // namespace tunsel::dev
