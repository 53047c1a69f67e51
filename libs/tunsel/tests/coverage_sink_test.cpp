#include "tunsel/coverage_sink.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "support/raster_pages.h"

namespace tunsel {
namespace {

using testing::fill_rect_item;
using testing::image_transparency_page;
using testing::ink_pairs;
using testing::random_page;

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

// The counting render (each tile counted where it was rendered) against the sink fed whole
// bands: every counter equal, for odd tilings, regions, thread counts, planes beyond the
// counted inks and a limit that some pixels pass.
TEST(CoverageSink, CountingTilesGivesTheFiguresOfTheBands) {
  struct Case {
    const char* name;
    DisplayList list;
    std::uint64_t planes;
    std::size_t counted;
    std::uint16_t tile;
    std::optional<PixelRegion> region;
    int threads;
  };
  const Case cases[] = {
      {"random, 52-pixel tiles", random_page(7, 60, 200, 150, 5), 5, 5, 52, std::nullopt, 8},
      {"random, one thread", random_page(11, 60, 200, 150, 5), 5, 5, 16, std::nullopt, 1},
      {"a spot beyond the counted inks", random_page(3, 40, 120, 90, 5), 5, 4, 100, std::nullopt,
       3},
      {"a region", random_page(5, 60, 200, 150, 5), 5, 5, 36, PixelRegion{30, 17, 101, 77}, 8},
      {"images and groups", image_transparency_page(160, 120), 5, 5, 64, std::nullopt, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOptions options;
    options.dpi = 72;
    options.tile_size = c.tile;
    const RenderInput input = testing::render_input(c.list, c.planes, 200, 150, options, c.region);
    CoverageAccumulator by_bands(c.counted), by_tiles(c.counted);
    by_bands.set_total_ink_limit_percent(150);
    by_tiles.set_total_ink_limit_percent(150);
    tbb::task_arena arena(c.threads);
    arena.execute([&] {
      CoverageSink bands_sink(by_bands), tiles_sink(by_tiles);
      ASSERT_TRUE(render_bands(input, bands_sink));
      ASSERT_TRUE(render_bands_coverage(input, tiles_sink));
    });
    EXPECT_GT(by_bands.over_limit_pixels, 0u);
    EXPECT_EQ(by_tiles.ink_sums, by_bands.ink_sums);
    EXPECT_EQ(by_tiles.inked_pixels, by_bands.inked_pixels);
    EXPECT_EQ(by_tiles.pixel_count, by_bands.pixel_count);
    EXPECT_EQ(by_tiles.over_limit_pixels, by_bands.over_limit_pixels);
    EXPECT_EQ(by_tiles.max_total_ink, by_bands.max_total_ink);
  }
}

}  // namespace
}  // namespace tunsel
