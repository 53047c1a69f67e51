// The ink coverage export: every selected page counted at 150 dpi over the coverage band
// render, then one CSV table or one "tunsel.coverage/1" report written in one go.
#include <chrono>
#include <cstring>

#include "export_steps.h"
#include "platform/os/atomic_file.h"
#include "platform/text/number_form.h"
#include "tunsel-cli/reports/coverage_report.h"
#include "tunsel/coverage_sink.h"
#include "tunsel/page_render_input.h"

namespace tunsel::app {
namespace {

// export_kind_description spells this number out as the text "150", so the two have to change
// together.
constexpr double kCoverageDpi = 150;

// A name is quoted only if it holds a comma, a quote or a line break, since those would split the
// field or the row. Quotes inside are doubled: Gold "A" becomes "Gold ""A""".
void append_ink_name(std::string& out, std::string_view name) {
  if (name.find_first_of("\n\r\",") == std::string_view::npos) {
    out += name;
    return;
  }
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Writes the separating comma itself, so it can follow any field. A share of 0.4567 gives
// ",45.67".
void append_percent(std::string& out, double share) {
  out += ',';
  out += platform::text::fixed_decimal(share * 100, 2);
}

}  // namespace

// One row per page and ink. The three page totals repeat on each ink row of the page, so every row
// can be read alone; a page without inks adds no row.
std::string coverage_csv_text(std::span<const cli::PageManifest> pages) {
  std::string out =
      "page,ink,kind,coverage_percent,inked_area_percent,max_total_ink_percent,"
      "total_ink_limit_percent,area_over_limit_percent\r\n";
  for (const cli::PageManifest& page : pages) {
    // The shorter list decides, so neither index can run past its end if names and measurements
    // differ in count.
    const std::size_t rows = std::min(page.colorants.size(), page.coverage.size());
    for (std::size_t j = 0; j < rows; ++j) {
      out += std::to_string(page.page);
      out += ',';
      append_ink_name(out, page.colorants[j].name);
      out += page.colorants[j].spot ? ",spot" : ",process";
      append_percent(out, page.coverage[j].mean);
      append_percent(out, page.coverage[j].area);
      append_percent(out, page.max_total_ink);
      append_percent(out, page.total_ink_limit);
      append_percent(out, page.area_over_limit);
      out += "\r\n";
    }
  }
  return out;
}

namespace export_steps {

ExportOutcome coverage_table(const ExportRequest& request, ExportProgress& progress) {
  if (names_input(request, request.output)) {
    return export_outcome::Failed{std::string(kInputOverwritten)};
  }
  begin(progress, request.pages.size());
  const RenderOptions render = render_options(kCoverageDpi);
  std::vector<cli::PageManifest> pages;
  for (std::uint64_t i = 0; i < request.pages.size(); ++i) {
    // Nothing is on disk before the last page is counted, so a cancel reports no completed files
    // and gives no path to reveal.
    if (cancelled(progress)) return cancelled_outcome(request, {});
    before_step(progress, i);
    const std::uint64_t index = request.pages[i];
    auto recording = record_export_page(request, index);
    if (!recording) return export_outcome::Failed{recording.error()};
    const RecordedPage& page = *recording->page;
    const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, kCoverageDpi);

    const auto start = std::chrono::steady_clock::now();
    CoverageAccumulator coverage(page.colorants.size());
    CoverageSink sink(coverage, CoverageProgress{progress, i, size.height});
    // The flag goes to the render input by reference and is read once the render has returned, so
    // it has to outlive both. It starts anew for each page, which keeps a warning on the page that
    // caused it.
    std::atomic<bool> pattern_limit{false};
    const RenderInput input = page_render_input(page, render, pattern_limit);
    auto rendered = render_bands_coverage(input, sink);
    if (!rendered) {
      // The coverage sink never fails: only the driver's own refusal comes back.
      return export_outcome::Failed{"page " + std::to_string(index + 1) + ": " +
                                    std::get<RenderError>(rendered.error()).message};
    }
    // A render can also stop partway through a page. Its partial counts are dropped together with
    // the finished pages, and the job ends as cancelled.
    if (*rendered == RenderOutcome::Stopped) return cancelled_outcome(request, {});
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    RecordWarningSet render_warnings;
    if (pattern_limit.load()) render_warnings.insert(RecordWarning::TilingPatternLimit);
    // The manifest takes the page number from 1, while the request holds indexes from 0: index 4
    // is listed as page 5.
    pages.push_back(cli::coverage_page_manifest(
        index + 1, kCoverageDpi, size.width, size.height, page, coverage, render_warnings,
        /*overprint=*/true, cli::Timings{recording->record_ms, elapsed.count()}));
  }

  // Either format is built whole in memory first, so a failure on a late page leaves an earlier
  // file at this path as it was.
  const std::string content = request.settings.coverage_json
                                  ? cli::desktop_coverage_file_text(request.source_label, pages)
                                  : coverage_csv_text(pages);
  auto written =
      platform::os::write_file_atomically(request.output, std::as_bytes(std::span(content)));
  if (!written) {
    return export_outcome::Failed{
        path_error(request.output, std::strerror(written.error().error_number))};
  }
  return export_outcome::Saved{
      request.output,
      UiMessage::templ("Saved {0} ({1}).",
                       std::vector<UiMessage>{UiMessage::text(export_file_name(request.output)),
                                              export_pages_text(request.pages.size())}),
      0, 2};
}

}  // namespace export_steps
}  // namespace tunsel::app
