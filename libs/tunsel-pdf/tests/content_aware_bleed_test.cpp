// The content-aware growth of gray and RGB rasters.
#include "tunsel-pdf/impose/content_aware_bleed.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tunsel::pdf::impose {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bright pixel sits in columns 2, 1 and 0 from the top row down, so going upwards it should
// move right, to column 3 and then column 4.
TEST(ContentAwareBleed, ALineRunningDownLeftContinuesIntoTheTopBleed) {
  const Bytes gray = {10,  10,  200, 10, 10,  //
                      10,  200, 10,  10, 10,  //
                      200, 10,  10,  10, 10};
  // Margins are ordered left, right, top, bottom, so this adds three rows above. In the expected
  // raster those come first, outermost row on top, and the last three rows are the input
  // unchanged.
  auto grown = build_content_aware_bleed(gray, 5, 3, RasterColor::Gray, {0, 0, 3, 0});
  ASSERT_TRUE(grown) << grown.error();
  const Bytes expected = {10,  10,  200, 10,  10,   //
                          10,  10,  200, 10,  200,  //
                          10,  10,  10,  200, 10,   //
                          10,  10,  200, 10,  10,   //
                          10,  200, 10,  10,  10,   //
                          200, 10,  10,  10,  10};
  EXPECT_EQ(*grown, expected);
}

TEST(ContentAwareBleed, SmallAndUniformRasters) {
  // One pixel with two added on each side gives 5 by 5, hence 25 equal bytes.
  auto one = build_content_aware_bleed(Bytes{77}, 1, 1, RasterColor::Gray, {2, 2, 2, 2});
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, Bytes(25, 77));
  const Bytes row = {5, 90, 180};
  // A single row offers no vertical neighbour to follow, so three rows above and three below
  // repeat it, seven in all.
  auto tall = build_content_aware_bleed(row, 3, 1, RasterColor::Gray, {0, 0, 3, 3});
  ASSERT_TRUE(tall);
  Bytes seven;
  for (int i = 0; i < 7; ++i) seven.insert(seven.end(), row.begin(), row.end());
  EXPECT_EQ(*tall, seven);
  // Zero margins must return the input bytes as they are.
  auto same = build_content_aware_bleed(row, 3, 1, RasterColor::Gray, {});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, row);
  const Bytes flat(4 * 3 * 3, 42);
  // The width becomes 4 + 5 + 1 = 10 and the height 3 + 2 + 7 = 12, with three bytes per pixel.
  auto uniform = build_content_aware_bleed(flat, 4, 3, RasterColor::Rgb, {5, 1, 2, 7});
  ASSERT_TRUE(uniform);
  EXPECT_EQ(*uniform, Bytes(10 * 12 * 3, 42));
}

// Neighbours far apart reject every fit, so each outside pixel repeats its nearest border
// pixel: the grown raster is the input with its edges clamped outward.
TEST(ContentAwareBleed, UnequalCountsOnAnRgbRasterClampWhereNoFitHolds) {
  const Bytes rgb = {255, 0, 0,   0,   255, 0,  //
                     0,   0, 255, 255, 255, 255};
  // Four different counts make any swap of two sides show up in the size or the pixel positions.
  const RasterMargins m{1, 4, 6, 2};
  auto grown = build_content_aware_bleed(rgb, 2, 2, RasterColor::Rgb, m);
  ASSERT_TRUE(grown);
  const std::int64_t w = 2 + 1 + 4, h = 2 + 6 + 2;
  // This has to stop the test on a mismatch, because the loops below index the output without
  // bounds checks.
  ASSERT_EQ(grown->size(), static_cast<std::size_t>(w * h * 3));
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      // Subtracting the left and top margins turns output coordinates into input ones before
      // clamping. Output pixel (6, 0) maps to (5, -6), clamps to (1, 0) and must be green.
      const std::int64_t sx = std::clamp<std::int64_t>(x - 1, 0, 1);
      const std::int64_t sy = std::clamp<std::int64_t>(y - 6, 0, 1);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ((*grown)[(y * w + x) * 3 + c], rgb[(sy * 2 + sx) * 3 + c]) << x << "," << y;
      }
    }
  }
}

TEST(ContentAwareBleed, RefusalsComeBeforeTheOutputIsAllocated) {
  auto empty = build_content_aware_bleed({}, 0, 3, RasterColor::Gray, {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Cannot build content-aware bleed for an empty raster.");
  // 3 by 2 RGB pixels need 18 bytes, so 17 is one short.
  auto short_rgb = build_content_aware_bleed(Bytes(17), 3, 2, RasterColor::Rgb, {1, 1, 1, 1});
  ASSERT_FALSE(short_rgb);
  EXPECT_EQ(short_rgb.error(), "Raster data length mismatch: expected 18 bytes, got 17.");

  // Counts that would wrap a 32-bit sum to a small buffer are sized in 64 bits and refused.
  const RasterMargins huge{4294967295u, 4294967295u, 0, 0};
  auto size = raster_bleed_size(2, 1, RasterColor::Gray, huge);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(),
            "Raster bleed of 2 + 4294967295 + 4294967295 by 1 + 0 + 0 pixels exceeds the 1 GiB "
            "limit.");
  auto refused = build_content_aware_bleed(Bytes{1, 2}, 2, 1, RasterColor::Gray, huge);
  ASSERT_FALSE(refused);
  // The builder must report the same text as the size check.
  EXPECT_EQ(refused.error(), size.error());
  auto fits = raster_bleed_size(3, 2, RasterColor::Rgb, {1, 4, 6, 2});
  ASSERT_TRUE(fits);
  // Width 3 + 1 + 4, height 2 + 6 + 2, then 8 * 10 * 3 bytes.
  EXPECT_EQ(*fits, (RasterBleedSize{8, 10, 240}));
}

}  // namespace
}  // namespace tunsel::pdf::impose
