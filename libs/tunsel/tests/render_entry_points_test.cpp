// The render entry points of the viewer, bleed and preflight: the inks under one pixel, an
// edge strip of interleaved samples, and whole-page planes under the memory ceiling.
#include <gtest/gtest.h>

#include "support/raster_pages.h"
#include "tunsel/edge_strip_sink.h"
#include "tunsel/ink_sample_sink.h"
#include "tunsel/limits.h"
#include "tunsel/page_planes.h"

namespace tunsel {
namespace {

using testing::random_page;
using testing::render_input;
using testing::render_planes;

constexpr double kW = 61.5;  // 123 × 87 pixels at 144 dpi
constexpr double kH = 43.5;
// Must equal the size of the page's colorant table: the four process inks plus the two spots added
// in random_recorded_page. The planes, the samples and the strip stride below are all sized by it.
constexpr std::uint16_t kInks = 6;

// The display list is drawn for kInks colorants, so both spots have to be registered too:
// sample_page_inks gets no ink count, only the page.
RecordedPage random_recorded_page() {
  RecordedPage page;
  page.width_pt = kW;
  page.height_pt = kH;
  page.display_list = random_page(7, 60, kW, kH, kInks);
  page.colorants.find_or_add_colorant("Spot A", {0, 1, 0, 0});
  page.colorants.find_or_add_colorant("Spot B", {1, 0, 0, 0});
  return page;
}

RenderOptions options_at(double dpi) {
  RenderOptions o;
  o.dpi = dpi;
  return o;
}

TEST(InkSample, EveryPixelReadsTheBytesOfTheWholePageRender) {
  const RecordedPage page = random_recorded_page();
  const auto planes =
      render_planes(render_input(page.display_list, kInks, kW, kH, options_at(144)));
  const PixelSize size = page_pixel_size(kW, kH, 144);
  ASSERT_EQ(size, (PixelSize{123, 87}));
  // Every fifth row with the first, two inner and the last column keeps this to 72 samples, each a
  // separate call, while still touching both side edges.
  for (std::uint32_t y = 0; y < size.height; y += 5) {
    for (std::uint32_t x : {0u, 17u, 61u, 122u}) {
      auto inks = sample_page_inks(page, 144, true, x, y);
      ASSERT_TRUE(inks);
      ASSERT_EQ(inks->size(), std::size_t{kInks});
      for (std::size_t k = 0; k < kInks; ++k) {
        ASSERT_EQ((*inks)[k], planes[k][std::size_t{y} * size.width + x]) << x << "," << y;
      }
    }
  }
  // Coordinates are zero-based and the size is exclusive: (122, 86) is the last pixel, while x =
  // 123 or y = 87 yields no value instead of a clamped sample.
  EXPECT_TRUE(sample_page_inks(page, 144, true, size.width - 1, size.height - 1));
  EXPECT_FALSE(sample_page_inks(page, 144, true, size.width, 0));
  EXPECT_FALSE(sample_page_inks(page, 144, true, 0, size.height));
}

TEST(InkSample, NoBandLeavesTheSampleEmpty) {
  const RecordedPage page = random_recorded_page();
  InkSampleSink sink;
  auto input =
      render_input(page.display_list, kInks, kW, kH, options_at(144), PixelRegion{500, 0, 1, 1});
  // Column 500 lies past the 123 pixels of the page, so the render succeeds without handing the
  // sink a pixel. Success alone therefore doesn't mean that inks() holds a value.
  ASSERT_TRUE(render_bands_ink_sample(input, sink));
  EXPECT_FALSE(sink.inks());
}

TEST(EdgeStrip, AStripPastTheRightEdgeHoldsTheClampedRectangle) {
  const RecordedPage page = random_recorded_page();
  const auto planes =
      render_planes(render_input(page.display_list, kInks, kW, kH, options_at(144)));
  const PixelRegion asked{100, 30, 60, 40};  // x + width passes 123
  // 100 + 60 is cut at 123, which leaves 23 columns; 30 + 40 = 70 stays within 87, so the height
  // is kept.
  const PixelRegion strip = clamp_region_to_size(asked, {123, 87});
  ASSERT_EQ(strip, (PixelRegion{100, 30, 23, 40}));
  // 6 × 23 × 40 = 5520 bytes of strip, plus 7 that reveal a write past its end.
  std::vector<std::uint8_t> buffer(std::size_t{kInks} * strip.width * strip.height + 7, 0);
  EdgeStripSink sink(kInks, buffer);
  RenderOptions small_tiles = options_at(144);
  small_tiles.tile_size = 16;  // several bands
  // The render is given the unclamped region, yet the samples must be packed at the clamped width
  // of 23, not at 60.
  ASSERT_TRUE(
      render_bands_bleed(render_input(page.display_list, kInks, kW, kH, small_tiles, asked), sink));
  for (std::uint32_t y = 0; y < strip.height; ++y) {
    for (std::uint32_t x = 0; x < strip.width; ++x) {
      for (std::size_t c = 0; c < kInks; ++c) {
        // The strip interleaves inks per pixel and the planes keep them apart. Strip pixel (2, 1),
        // ink 3, is byte (1 × 23 + 2) × 6 + 3 = 153, and in plane 3 it is 31 × 123 + 102 = 3915.
        ASSERT_EQ(buffer[(std::size_t{y} * strip.width + x) * kInks + c],
                  planes[c][std::size_t{strip.y + y} * 123 + strip.x + x])
            << x << "," << y << "," << c;
      }
    }
  }
  // The bytes past the strip stay as they were.
  for (std::size_t i = buffer.size() - 7; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0);
}

TEST(EdgeStrip, NoChannelsWriteNothing) {
  const RecordedPage page = random_recorded_page();
  // A nonzero filler, so that even a stray write of 0 would show.
  std::vector<std::uint8_t> buffer(64, 0xAB);
  EdgeStripSink sink(0, buffer);
  ASSERT_TRUE(render_bands_bleed(
      render_input(page.display_list, kInks, kW, kH, options_at(144), PixelRegion{0, 0, 4, 4}),
      sink));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xAB));
}

TEST(PagePlanes, SizeIsCheckedIn64BitsAgainstTheCeiling) {
  struct Case {
    std::uint64_t inks;
    PixelSize size;
    bool made;
  } cases[] = {
      {4, {100, 50}, true},
      {0, {100, 50}, true},
      {1, {65536, 32768}, true},  // exactly the ceiling, not allocated below
      {1, {65536, 32769}, false},
      {4, {0xFFFFFFFFu, 0xFFFFFFFFu}, false},  // W × H × inks passes 64 bits
      {std::uint64_t{1} << 40, {2, 2}, false},
  };
  for (const Case& c : cases) {
    // One operand is widened first, since a product of two 32-bit sides would wrap.
    const std::uint64_t bytes = std::uint64_t{c.size.width} * c.size.height;
    // Testing `made` first keeps the overflowing product of the refused rows from being evaluated.
    // Only the row of 2^31 bytes is skipped here; 4 × 100 × 50 = 20,000 bytes is allocated.
    if (c.made && c.inks * bytes > (std::uint64_t{1} << 20)) {
      // Within the ceiling but too large to allocate in a unit test: only the bound is checked.
      EXPECT_LE(c.inks * bytes, limits::kMaxRenderBytes);
      continue;
    }
    auto planes = make_page_planes(c.inks, c.size);
    ASSERT_EQ(planes.has_value(), c.made)
        << c.inks << " × " << c.size.width << " × " << c.size.height;
    if (planes) {
      // Zero inks is a success with no planes, not an error.
      EXPECT_EQ(planes->planes.size(), c.inks);
      for (const auto& p : planes->planes) EXPECT_EQ(p, std::vector<std::uint8_t>(bytes, 0));
    }
  }
}

TEST(PagePlanes, TotalInkAndTransparencyRendersCopyEveryBandOrRefuse) {
  const RecordedPage page = random_recorded_page();
  RenderOptions aliased = options_at(144);
  aliased.antialias = false;
  aliased.aliasing_threshold = 128;
  // Neither 123 nor 87 is a multiple of 20, so partial tiles at the edges have to be copied as
  // well.
  aliased.tile_size = 20;
  const auto input = render_input(page.display_list, kInks, kW, kH, aliased);
  const auto expected = render_planes(input);
  for (auto render : {render_bands_total_ink, render_bands_transparency}) {
    auto planes = render(input);
    ASSERT_TRUE(planes);
    EXPECT_EQ(planes->width, 123u);
    EXPECT_EQ(planes->height, 87u);
    EXPECT_EQ(planes->planes, expected);
  }
  // A resolution at which the whole-page planes pass the ceiling fails before rendering.
  auto huge =
      render_bands_total_ink(render_input(page.display_list, kInks, kW, kH, options_at(72 * 2000)));
  // 144,000 dpi is 2000 pixels a point: 123,000 × 87,000 × 6 inks is about 64 GB.
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().message.find("memory limit"), std::string::npos);
}

}  // namespace
}  // namespace tunsel
