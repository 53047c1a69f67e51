/*
 * Measures ink coverage for a range of pages, several at a time, and returns one manifest per page
 * in page order. count_pages_coverage settles the number of lanes and gives each page its own
 * result slot; count_page then records a page, renders it into a coverage sink and builds its
 * manifest. The lanes share the document shelf and a gate on bytes. The slots are read in page
 * order afterwards, so the first error met there fails the whole run.
 */
#include "tunsel-cli/tools/coverage_pages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "tools/page_lanes.h"
#include "tunsel-cli/reports/coverage_report.h"
#include "tunsel/coverage_sink.h"
#include "tunsel/page_render_input.h"

namespace tunsel::cli {
namespace {

std::expected<PageManifest, CliError> count_page(const std::string& path, DocumentShelf& shelf,
                                                 std::uint64_t number, const ColorOptions& record,
                                                 const CommonOptions& options, ByteGate& gate,
                                                 std::uint32_t lanes) {
  auto page = shelf.record(path, number, record);
  if (!page) return std::unexpected(page.error());
  const RecordedPage& recorded = page->page;
  const PixelSize size = page_pixel_size(recorded.width_pt, recorded.height_pt, options.dpi);
  // One byte per pixel and colorant, widened to 64 bits before multiplying: 1000 x 2000 pixels
  // with 4 colorants weigh 8,000,000. A page without colorants still counts as one.
  const std::uint64_t bytes = std::uint64_t{size.width} * size.height *
                              std::max<std::uint64_t>(recorded.colorants.size(), 1);
  const GateTicket ticket(gate, bytes);

  // Started after the gate ticket, so waiting for the gate is not reported as render time.
  const auto start = std::chrono::steady_clock::now();
  CoverageAccumulator coverage(recorded.colorants.size());
  coverage.set_total_ink_limit_percent(options.limit);
  CoverageSink sink(coverage);
  std::atomic<bool> pattern_limit{false};
  const RenderOptions render = command_render_options(options);
  RenderInput input = page_render_input(recorded, render, pattern_limit);
  input.concurrent_renders = lanes;
  auto rendered = render_bands_coverage(input, sink);
  if (!rendered) {
    return std::unexpected(CliError{"render-failed", path + ": page " + std::to_string(number)});
  }
  RecordWarningSet render_warnings;
  if (pattern_limit.load()) render_warnings.insert(RecordWarning::TilingPatternLimit);
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return coverage_page_manifest(number, options.dpi, size.width, size.height, recorded, coverage,
                                render_warnings, options.simulate_overprint,
                                Timings{page->record_ms, elapsed.count()});
}

}  // namespace

std::size_t coverage_page_lanes(std::uint64_t page_count, std::size_t threads) {
  // Never more lanes than pages and never zero: 3 pages on 8 threads give 3, and 0 threads give 1.
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(page_count, threads)));
}

std::expected<std::vector<PageManifest>, CliError> count_pages_coverage(
    const std::string& path, const ToolPageRun& run, const CommonOptions& options,
    std::size_t lanes) {
  const PageRange& range = run.range;
  // Both ends count, so pages 5 to 7 make 3. The last page must not be below the first, or the
  // unsigned result wraps.
  const std::uint64_t count = range.last - range.first + 1;
  lanes = coverage_page_lanes(count, lanes);
  // Sized before the lanes start, so each call fills its own element and nothing moves.
  std::vector<std::optional<std::expected<PageManifest, CliError>>> outcomes(count);
  ByteGate gate(kCoverageLaneBudgetBytes);
  DocumentShelf shelf(run.document, lanes);
  run_page_lanes(count, lanes, [&](std::uint64_t k) {
    auto outcome = count_page(path, shelf, range.first + k, run.record, options, gate,
                              static_cast<std::uint32_t>(lanes));
    const bool counted = outcome.has_value();
    outcomes[k].emplace(std::move(outcome));
    return counted;
  });
  shelf.drop_opened();

  std::vector<PageManifest> pages;
  pages.reserve(count);
  for (auto& outcome : outcomes) {
    if (!outcome) break;  // only past a failure
    if (!*outcome) return std::unexpected(std::move(outcome->error()));
    pages.push_back(std::move(**outcome));
  }
  return pages;
}

}  // namespace tunsel::cli
