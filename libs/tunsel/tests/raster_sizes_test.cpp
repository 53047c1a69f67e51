// Tile sides, page sizes in pixels and region clamping.
#include <cmath>

#include <gtest/gtest.h>

#include "tunsel/raster/band_sink.h"

namespace tunsel {
namespace {

TEST(RasterSizes, TileSide) {
  // Sides round down to a multiple of 4 and never fall below 16: 19 gives 16, 255 gives 63 × 4 =
  // 252, and a request of 0 still gets a usable tile.
  const std::pair<std::uint16_t, std::uint32_t> cases[] = {{0, 16},    {16, 16},   {17, 16},
                                                           {18, 16},   {19, 16},   {20, 20},
                                                           {255, 252}, {256, 256}, {65535, 65532}};
  for (auto [requested, side] : cases) EXPECT_EQ(tile_side(requested), side) << requested;
}

TEST(RasterSizes, PagePixels) {
  struct Case {
    double width_pt, height_pt, dpi;
    PixelSize expected;
  };
  // Each axis is points × dpi / 72, rounded, then held between 1 and the 32-bit maximum: 841.89 ×
  // 300 / 72 = 3507.875 gives 3508. A NaN side falls to 1 without disturbing the other axis, while
  // a NaN, zero or negative dpi brings both to 1.
  const Case cases[] = {
      {595.276, 841.89, 300, {2480, 3508}},
      {595.276, 841.89, 72, {595, 842}},
      {595.276, 841.89, 0, {1, 1}},
      {5, 5, 36, {3, 3}},      // 2.5 rounds away from zero
      {0.4, 0.4, 72, {1, 1}},  // 0 rises to the minimum of 1
      {NAN, 10, 72, {1, 10}},
      {10, 10, NAN, {1, 1}},
      {10, 10, -72, {1, 1}},
      {1e12, 1e300, 72, {4294967295u, 4294967295u}},
      {INFINITY, 10, 72, {4294967295u, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_pixel_size(c.width_pt, c.height_pt, c.dpi), c.expected)
        << c.width_pt << " × " << c.height_pt << " at " << c.dpi;
  }
}

TEST(RasterSizes, RegionClamping) {
  struct Case {
    PixelRegion region;
    PixelSize page;
    PixelRegion expected;
  };
  // The origin is clamped to the page first, then the extent to what remains: 150 − 100 = 50 and
  // 120 − 50 = 70. In the third case x + width is 8000000000, which would wrap in 32 bits.
  const Case cases[] = {
      {{100, 50, 200, 200}, {150, 120}, {100, 50, 50, 70}},
      {{150, 10, 5, 5}, {150, 120}, {150, 10, 0, 5}},
      {{4000000000u, 0, 4000000000u, 1}, {150, 120}, {150, 0, 0, 1}},
      {{0, 0, 4294967295u, 4294967295u}, {4294967295u, 7}, {0, 0, 4294967295u, 7}},
      {{3, 4, 10, 10}, {150, 120}, {3, 4, 10, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(clamp_region_to_size(c.region, c.page), c.expected);
}

TEST(RasterSizes, CoverageSettingsFromOptions) {
  RenderOptions options;
  options.antialias = false;
  options.aliasing_threshold = 0;
  EXPECT_TRUE(coverage_settings(options).aliased);
  EXPECT_EQ(coverage_settings(options).threshold, 1);  // 0 acts as 1
  // With antialiasing on, the threshold is still carried through unchanged.
  options.antialias = true;
  options.aliasing_threshold = 128;
  EXPECT_FALSE(coverage_settings(options).aliased);
  EXPECT_EQ(coverage_settings(options).threshold, 128);
}

}  // namespace
}  // namespace tunsel
