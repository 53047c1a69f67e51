#include "tunsel/coverage_sink.h"

#include <gtest/gtest.h>

#include "support/raster_pages.h"

namespace tunsel {
namespace {

using testing::fill_rect_item;
using testing::ink_pairs;

// 16 × 80 pt at 72 dpi with 16-pixel tiles: five bands of 16 rows, Black on the top half.
DisplayList half_black() {
  DisplayList list;
  list.items = {fill_rect_item({0, 0, 16, 40}, ink_pairs({{0, 0}, {1, 0}, {2, 0}, {3, 1}}))};
  return list;
}

RenderInput input_of(const DisplayList& list) {
  RenderOptions options;
  options.dpi = 72;
  options.tile_size = 16;
  return testing::render_input(list, 4, 16, 80, options);
}

TEST(CoverageSink, CountsThePage) {
  const DisplayList list = half_black();
  CoverageAccumulator coverage(4);
  CoverageSink sink(coverage);
  auto outcome = render_bands_coverage(input_of(list), sink);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, RenderOutcome::Done);
  EXPECT_EQ(coverage.pixel_count, 16u * 80);
  EXPECT_EQ(coverage.inked_pixels[3], 16u * 40);
}

TEST(CoverageSink, ReportsProgressAndStopsOnCancel) {
  const DisplayList list = half_black();
  ExportProgress progress;
  progress.page_total = 10;
  {
    CoverageAccumulator coverage(4);
    CoverageSink sink(coverage, CoverageProgress{progress, 2, 160});
    ASSERT_TRUE(render_bands_coverage(input_of(list), sink));
    // Third page of ten, after the band that ends at row 80 of a page 160 rows high at
    // 150 dpi: (2 + 0.5) / 10.
    EXPECT_EQ(progress.fraction.load(), 250000u);
    EXPECT_EQ(progress.current_page.load(), 3u);
  }
  progress.cancel_requested = true;
  CoverageAccumulator coverage(4);
  CoverageSink sink(coverage, CoverageProgress{progress, 2, 160});
  auto outcome = render_bands_coverage(input_of(list), sink);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, RenderOutcome::Stopped);
  EXPECT_EQ(coverage.pixel_count, 16u * 16);  // the band of the request is counted
}

}  // namespace
}  // namespace tunsel
