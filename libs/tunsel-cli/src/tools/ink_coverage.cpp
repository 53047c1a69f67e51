/*
 * Measures how much ink the pages of a document carry and returns the figures as a report. A run
 * opens the document with its page range, refuses a resolution that makes a page too large to
 * count, and only then hands the pages to the counting. The tool entry builds the options from the
 * arguments, whose ink limit is checked by its own argument row, and serializes the report.
 */
#include "tunsel-cli/tools/ink_coverage.h"

#include <fmt/format.h>
#include <tbb/task_arena.h>

#include "tunsel-cli/reports/coverage_report.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/coverage_pages.h"
#include "tunsel-cli/tools/limits.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel/page_geometry.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel::cli {

// Returns an error for the first page in the range that exceeds the pixel limit, or nothing when
// none does; a count equal to the limit passes. A page of 612 x 792 pt at 100 dpi comes to about
// 850 x 1100, or 935,000 pixels.
std::optional<CliError> check_counted_pixels(const SourceDocument& document, const PageRange& range,
                                             double dpi) {
  // The range counts from 1 and includes its last page, while the geometry is looked up by an
  // index from 0.
  for (std::uint64_t page = range.first; page <= range.last; ++page) {
    const auto geometry = page_geometry_at(document, page - 1);
    if (!geometry) continue;  // the recording reports the page itself
    const PixelSize size = page_pixel_size(geometry->width_pt, geometry->height_pt, dpi);
    // Widened before multiplying, so that the product is formed in 64 bits.
    const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
    if (pixels > limits::kMaxCountedPagePixels) {
      return invalid_argument_error(
          "dpi", fmt::format("a resolution at which page {} fits in {} pixels (it would be {} x "
                             "{})",
                             page, limits::kMaxCountedPagePixels, size.width, size.height));
    }
  }
  return std::nullopt;
}

std::expected<RenderReport, CliError> run_ink_coverage(const std::string& path,
                                                       const CommonOptions& options) {
  auto run = open_tool_page_run(path, options);
  if (!run) return std::unexpected(run.error());
  // Has to stand before the counting, so that an oversized page is refused before any page is
  // rendered.
  if (auto refused = check_counted_pixels(run->document, run->range, options.dpi)) {
    return std::unexpected(*refused);
  }
  // Asks the current arena, not the machine, so a run inside a narrower arena does not plan for
  // more threads than it can get.
  const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  auto pages = count_pages_coverage(path, *run, options, threads);
  if (!pages) return std::unexpected(pages.error());
  return RenderReport{ReportHead::of(kCoverageSchema), path, std::nullopt, std::move(*pages)};
}

namespace {

// The limit is checked before anything else is read.
std::optional<CliError> check_limit(const ArgumentValue& limit) {
  // std::get throws unless the value holds a double, so this check fits only a row of kind Number.
  // The parsed limit is dropped; only its error matters here.
  auto checked = parse_total_ink_limit(std::get<double>(limit));
  if (!checked) return checked.error();
  return std::nullopt;
}

Json call_ink_coverage(const ToolArguments& arguments) {
  CommonOptions options = arguments.common();
  // The dereference relies on number_default in the limit row, which supplies 300 when the caller
  // gives none.
  options.limit = *arguments.number("limit");
  return command_tool_result(run_ink_coverage(*arguments.text("path"), options),
                             [](const RenderReport& r) { return serialize_render_report(r); });
}

// Rows stand in the order of reading, with limit first. shown_at sets a separate order, in which
// path is first and limit seventh.
constexpr ToolArgument kArguments[] = {
    {.name = "limit",
     .kind = ArgumentKind::Number,
     .shown_at = 7,
     .type = "number",
     .description = "The total ink limit in percent; the report gives the part of the page "
                    "above it. Default: 300.",
     .number_default = 300,
     .check = check_limit},
    shared_bounded_dpi(150, 4),
    shared_first_page(2),
    shared_last_page(3),
    shared_cmyk_profile(5),
    shared_rgb_profile(6),
    shared_path(1),
};

}  // namespace

constexpr ToolTable ink_coverage_tool{
    .name = "ink_coverage",
    .title = "Ink coverage",
    .description =
        "Mean ink and inked area of each colorant on each page (0..1), and the total ink: the "
        "highest sum of all inks at one point (max_total_ink, 1.0 = 100%) and the part of the "
        "page above the limit (area_over_limit). Renders the pages in memory; writes no files. A "
        "low dpi such as 50 is enough for estimates.",
    .read_only = true,
    .arguments = kArguments,
    .run = call_ink_coverage};

}  // namespace tunsel::cli
