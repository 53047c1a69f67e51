/*
 * Works out which pages a command runs over and prepares the run. open_page_run puts a --page from
 * argv into the range, loads the profile, opens the document and checks the range against its page
 * count, stopping at the first failure. The caller can then pass each page of the resulting span
 * to record_timed_page. tool_options makes the same choice between one page and a range, but
 * passes the bounds on without checking them against a document.
 */
#include "page_range.h"

#include <chrono>
#include <cmath>

#include "output.h"
#include "page_command.h"

namespace tunsel::dev {

std::expected<bool, cli::CliError> take_range_option(const std::string& option,
                                                     const std::string* next,
                                                     PageRangeArgs& range) {
  if (option != "--first-page" && option != "--last-page") return false;
  const std::optional<double> number = next ? parse_finite(*next) : std::nullopt;
  // Zero passes because resolve_page_span raises a first page of 0 to 1. The upper bound keeps the
  // cast in range.
  if (!number || *number < 0 || *number > 1e9 || std::floor(*number) != *number) {
    return std::unexpected(invalid_option(option + " needs a page number"));
  }
  (option == "--first-page" ? range.first : range.last) = static_cast<std::size_t>(*number);
  return true;
}

bool names_one_page(std::span<const std::string> argv) {
  // Writing `i + 1 <` rather than subtracting from size() keeps the loop from wrapping on an empty
  // argv.
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    if (argv[i] == "--page") return true;
  }
  return false;
}

std::expected<PageSpan, cli::CliError> resolve_page_span(const PageRangeArgs& range,
                                                         std::size_t page_count) {
  if (page_count == 0) return std::unexpected(cli_error("no-pages", "the file has no pages"));
  // A single page wins over both bounds and is never cut to the document: page 12 of 10 is an
  // error.
  if (range.page) {
    if (*range.page == 0 || *range.page > page_count) {
      return std::unexpected(cli_error("page-range", "page " + std::to_string(*range.page) +
                                                         " does not exist; the file has " +
                                                         std::to_string(page_count) + " pages"));
    }
    return PageSpan{*range.page, *range.page};
  }
  const std::size_t first = range.first ? std::max<std::size_t>(*range.first, 1) : 1;
  const std::size_t last = range.last && *range.last <= page_count ? *range.last : page_count;
  // Only the last page is cut to the document. With 10 pages, 0 to 99 becomes 1 to 10, but a first
  // page of 12 gives 12 to 10 and is refused here, as is a last page of 0.
  if (last < first) {
    return std::unexpected(cli_error("page-range", "no pages in the range " +
                                                       std::to_string(first) + ".." +
                                                       std::to_string(last) + " (the file has " +
                                                       std::to_string(page_count) + " pages)"));
  }
  return PageSpan{first, last};
}

std::expected<PageRun, cli::CliError> open_page_run(std::span<const std::string> argv,
                                                    const PageCommandArgs& args,
                                                    PageRangeArgs range) {
  // `range` is a copy, so setting its page leaves the caller's bounds alone.
  if (names_one_page(argv)) range.page = args.page;
  auto profile = load_profile_option(args.cmyk_profile);
  if (!profile) return std::unexpected(profile.error());
  auto document = open_pdf_file(args.file);
  if (!document) return std::unexpected(document.error());
  // Needs the open document for its page count, and must run before the document is moved into the
  // result.
  auto span = resolve_page_span(range, document->page_count());
  if (!span) return std::unexpected(span.error());
  RecordOptions record;
  record.cmyk_profile = *profile;
  return PageRun{std::move(*document), *span, record};
}

cli::CommonOptions tool_options(std::span<const std::string> argv, const PageCommandArgs& args,
                                const PageRangeArgs& range) {
  cli::CommonOptions options;
  options.dpi = args.dpi;
  if (!args.cmyk_profile.empty()) options.cmyk_profile = args.cmyk_profile;
  if (names_one_page(argv)) {
    options.first_page = options.last_page = args.page;
  } else {
    options.first_page = range.first;
    options.last_page = range.last;
  }
  return options;
}

// Callers choose only the resolution and the overprint simulation; the other settings made here
// are the same for each of them.
RenderOptions separation_render_options(double dpi, bool simulate_overprint) {
  RenderOptions options;
  options.dpi = dpi;
  options.tile_size = 256;
  options.antialias = true;
  options.aliasing_threshold = 1;
  options.simulate_overprint = simulate_overprint;
  return options;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  // The period std::milli with a double keeps fractions of a millisecond.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::expected<TimedPage, cli::CliError> record_timed_page(const SourceDocument& document,
                                                          std::size_t page_number,
                                                          const RecordOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  // `page_number` must be at least 1, as 0 would wrap around; a resolved PageSpan ensures that.
  auto page = record_page(document, page_number - 1, options);
  if (!page) return std::unexpected(cli_error("page-range", page.error().message()));
  // Braced initialisers run left to right, so the time is read after the page has been moved in.
  return TimedPage{std::move(*page), milliseconds_since(start)};
}

}  // namespace tunsel::dev
