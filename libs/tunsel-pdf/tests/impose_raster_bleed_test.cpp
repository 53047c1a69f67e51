/*
 * Checks the raster growth that fills a bleed margin by mirroring the picture at its edges. Small
 * rasters with distinct values are grown and compared byte for byte, so a shifted or swapped pixel
 * shows at once. The refusals pin both the messages and the order of the checks, because the size
 * limit has to act before the data length is compared or memory is requested.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tunsel-pdf/impose/content_aware_bleed.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {
namespace {

TEST(MirrorExtendRaster, ReflectsEveryMarginAboutTheEdge) {
  // 3 × 2 gray: pixel value = 10 × row + column.
  const std::vector<std::uint8_t> gray{0, 1, 2, 10, 11, 12};
  // The result is (4 + 3 + 1) × (1 + 2 + 2) = 40 bytes. The edge pixel itself is repeated, so
  // column -1 shows column 0. The left margin is wider than the picture: column -3 reaches column
  // 2, and column -4 turns back and shows 2 again.
  auto grown = mirror_extend_raster(gray, 3, 2, RasterColor::Gray, {4, 1, 1, 2});
  ASSERT_TRUE(grown) << grown.error();
  // Columns −4 … 3 reflect to 2 2 1 0 | 0 1 2 | 2; rows −1 … 3 to 0 | 0 1 | 1 0.
  const std::vector<std::uint8_t> expected{2,  2,  1,  0,  0,  1,  2,  2,   //
                                           2,  2,  1,  0,  0,  1,  2,  2,   //
                                           12, 12, 11, 10, 10, 11, 12, 12,  //
                                           12, 12, 11, 10, 10, 11, 12, 12,  //
                                           2,  2,  1,  0,  0,  1,  2,  2};
  EXPECT_EQ(*grown, expected);
}

TEST(MirrorExtendRaster, KeepsRgbPixelsTogetherAndCopiesWithoutMargins) {
  const std::vector<std::uint8_t> rgb{1, 2, 3, 4, 5, 6};  // 2 × 1
  auto grown = mirror_extend_raster(rgb, 2, 1, RasterColor::Rgb, {1, 0, 0, 0});
  ASSERT_TRUE(grown);
  // The margin repeats the whole pixel 1, 2, 3. Mirroring single bytes would reverse the channels.
  EXPECT_EQ(*grown, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6}));
  auto same = mirror_extend_raster(rgb, 2, 1, RasterColor::Rgb, {});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, rgb);
}

TEST(MirrorExtendRaster, RefusesEmptyShortAndOversizedRasters) {
  // The same four bytes serve every row, which is the right length for a 2 × 2 gray raster only.
  const std::vector<std::uint8_t> four(4, 0);
  struct Case {
    std::uint64_t width, height;
    RasterMargins margins;
    const char* message;
  };
  // 2^40 × 2^40 is 2^80, which wraps to 0 even in 64 bits, so the limit cannot be tested on a
  // plain product.
  const std::uint64_t huge = std::uint64_t{1} << 40;
  const Case cases[] = {
      {0, 4, {}, "Cannot build content-aware bleed for an empty raster."},
      {3, 1, {}, "Raster data length mismatch: expected 3 bytes, got 4"},
      // Sizes whose products would wrap in 32 bits, or ask for terabytes, are refused before
      // anything is allocated.
      {65536, 65536, {}, "Failed to decode image: the image is too large"},
      {2, 2, {4294967295u, 4294967295u, 0, 0}, "Failed to decode image: the image is too large"},
      {huge, huge, {}, "Failed to decode image: the image is too large"},
  };
  for (const Case& c : cases) {
    auto grown = mirror_extend_raster(four, c.width, c.height, RasterColor::Gray, c.margins);
    ASSERT_FALSE(grown) << c.width;
    // The oversized rows also have the wrong data length, so their message shows that the size
    // limit is checked first.
    EXPECT_EQ(grown.error(), c.message);
  }
}

}  // namespace
}  // namespace tunsel::pdf::impose
