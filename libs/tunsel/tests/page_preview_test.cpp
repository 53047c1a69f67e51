/*
 * Renders one small recorded page through render_page_preview and checks the pixels and counts
 * that come back. sample_page() builds the page afresh for each render, and options_at() gives the
 * options that a test then adjusts before the call. A result holds the image in first and the
 * statistics in second, or else an error, so success is asserted before either is read. The
 * expected numbers follow from the page's geometry: at 72 dpi one point is one pixel, so
 * rectangles give pixel coordinates and areas directly.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "support/raster_pages.h"
#include "tunsel/preview.h"

namespace tunsel {
namespace {

using testing::fill_rect_item;
using testing::ink_pairs;
using Bytes = std::vector<std::uint8_t>;

// Colorants 0 to 3 are cyan, magenta, yellow and black, with amounts from 0 to 1. A spot colorant
// follows them at index 4.
const InkVector kCyan = ink_pairs({{0, 1}, {1, 0}, {2, 0}, {3, 0}});
const InkVector kWhite = ink_pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
// In bytes this is 128 + 255 = 383, the sum the total ink view reports as the page's maximum.
const InkVector kRichBlack = ink_pairs({{0, 0.5f}, {1, 0}, {2, 0}, {3, 1}});

// 40 × 30 pt: cyan on the left half, a white overprinting rectangle over it, rich black
// bottom right and a spot top right.
RecordedPage sample_page() {
  RecordedPage page;
  page.width_pt = 40;
  page.height_pt = 30;
  // Has to land at index 4, right after the process inks: the last rectangle below and the
  // hidden_inks test both use that number. The four values are the spot's CMYK equivalent.
  page.colorants.find_or_add_colorant("Orange", {0, 0.5f, 1, 0});
  // Painted in this order, so the white rectangle has cyan beneath it to overprint. y grows
  // downwards: the spot at y 0 to 15 is the top right.
  page.display_list.items = {
      fill_rect_item({0, 0, 20, 30}, kCyan),
      fill_rect_item({4, 4, 12, 12}, kWhite, 0),
      fill_rect_item({20, 15, 40, 30}, kRichBlack),
      fill_rect_item({20, 0, 40, 15}, ink_pairs({{4, 1}})),
  };
  return page;
}

PreviewOptions options_at(double dpi) {
  PreviewOptions options;
  options.dpi = dpi;
  return options;
}

const std::uint8_t* pixel(const PreviewImage& image, std::uint32_t x, std::uint32_t y) {
  // Rows follow one another without padding, and y is widened first so the product is computed in
  // std::size_t. The pointer refers into the image's own buffer, so the image must outlive it, and
  // x and y must lie inside the image.
  return &image.pixels[(std::size_t{y} * image.width + x) * bytes_per_pixel(image.pixel_format)];
}

TEST(PagePreview, CompositeShowsSpotsThroughTheirEquivalent) {
  auto result = render_page_preview(sample_page(), options_at(72));
  ASSERT_TRUE(result) << result.error().message();
  const PreviewImage& image = result->first;
  ASSERT_EQ(image.width, 40u);
  ASSERT_EQ(image.height, 30u);
  // x = 15 is past the white rectangle, which ends at 12, so only the cyan fill counts here.
  EXPECT_EQ(Bytes(pixel(image, 15, 20), pixel(image, 15, 20) + 3), (Bytes{0, 255, 255}));
  EXPECT_EQ(Bytes(pixel(image, 30, 5), pixel(image, 30, 5) + 3),
            (Bytes{255, 127, 0}));  // M byte 128
  EXPECT_EQ(result->second.pixel_count, 1200u);

  // Hiding the spot leaves paper white where it was.
  PreviewOptions hidden = options_at(72);
  // Index 4 is the spot; nothing else is painted at (30, 5), so paper is all that can remain.
  hidden.hidden_inks = {4};
  auto without = render_page_preview(sample_page(), hidden);
  ASSERT_TRUE(without);
  EXPECT_EQ(Bytes(pixel(without->first, 30, 5), pixel(without->first, 30, 5) + 3),
            (Bytes{255, 255, 255}));
}

TEST(PagePreview, OverlaysCountWhatTheyMark) {
  PreviewOptions options = options_at(72);
  options.warn_rich_black = true;
  options.warn_overprint = true;
  options.warn_white_overprint = true;
  auto result = render_page_preview(sample_page(), options);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->second.rich_black_pixels, 300u);  // 20 × 15
  EXPECT_EQ(result->second.overprint_pixels, 64u);    // the 8 × 8 white overprint
  EXPECT_EQ(result->second.white_overprint_pixels, 64u);
  EXPECT_EQ(result->second.over_limit_pixels, 0u);

  // Without the two overprint overlays nothing is counted for them.
  options.warn_overprint = options.warn_white_overprint = false;
  auto plain = render_page_preview(sample_page(), options);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->second.overprint_pixels, 0u);
  EXPECT_EQ(plain->second.white_overprint_pixels, 0u);
}

// At 144 dpi the page is 80 × 60 pixels and the region spans x 13 to 63 and y 7 to 47. It
// therefore crosses the colour borders at x = 40 and y = 30, where a wrong offset would show up as
// differing pixels.
TEST(PagePreview, RegionMatchesTheWholePage) {
  PreviewOptions options = options_at(144);
  options.warn_rich_black = true;
  options.warn_overprint = true;
  options.pixel_format = PixelFormat::Bgra;
  auto whole = render_page_preview(sample_page(), options);
  ASSERT_TRUE(whole);
  options.region = PixelRegion{13, 7, 50, 40};
  auto part = render_page_preview(sample_page(), options);
  ASSERT_TRUE(part);
  ASSERT_EQ(part->first.width, 50u);
  ASSERT_EQ(part->first.height, 40u);
  for (std::uint32_t y = 0; y < 40; ++y) {
    for (std::uint32_t x = 0; x < 50; ++x) {
      // Four bytes because the format is Bgra, so alpha is compared too.
      ASSERT_EQ(std::memcmp(pixel(part->first, x, y), pixel(whole->first, x + 13, y + 7), 4), 0)
          << x << ", " << y;
    }
  }
}

TEST(PagePreview, EdgeCasesOfSizeAndRegion) {
  PreviewOptions outside = options_at(72);
  // The columns are 0 to 39, so a region starting at 40 misses the page entirely. That is a
  // successful, empty result and not an error.
  outside.region = PixelRegion{40, 0, 10, 10};
  auto empty = render_page_preview(sample_page(), outside);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->first.width, 0u);
  EXPECT_TRUE(empty->first.pixels.empty());
  EXPECT_EQ(empty->second.pixel_count, 0u);

  // A huge resolution is refused before the image is allocated.
  auto huge = render_page_preview(sample_page(), options_at(1e6));
  ASSERT_FALSE(huge);
  EXPECT_TRUE(std::holds_alternative<CoreError::Write>(huge.error().value));

  // 40 pt at 0.001 dpi is about 0.0006 pixels; each side is still raised to one pixel.
  auto tiny = render_page_preview(sample_page(), options_at(0.001));
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->first.width, 1u);
  EXPECT_EQ(tiny->first.height, 1u);
}

TEST(PagePreview, PlaneAndTotalInkViews) {
  PreviewOptions plane = options_at(72);
  plane.mode = PreviewMode::Plane;
  plane.plane = 3;
  auto black = render_page_preview(sample_page(), plane);
  ASSERT_TRUE(black);
  // A plane is shown as ink on paper: full black ink gives 0, and no black ink, as under the cyan,
  // gives 255.
  EXPECT_EQ(pixel(black->first, 30, 20)[0], 0);
  EXPECT_EQ(pixel(black->first, 5, 20)[0], 255);

  PreviewOptions total = options_at(72);
  total.mode = PreviewMode::TotalInk;
  // 100 % is one full ink, 255 in bytes. Cyan alone and the spot alone reach exactly 255 and are
  // not over, since only a sum above the limit counts.
  total.total_ink_limit_percent = 100;
  auto ink = render_page_preview(sample_page(), total);
  ASSERT_TRUE(ink);
  EXPECT_EQ(ink->second.over_limit_pixels, 300u);  // the rich black: 128 + 255 > 255
  EXPECT_EQ(ink->second.max_total_ink, 383u);
  EXPECT_EQ(Bytes(pixel(ink->first, 30, 20), pixel(ink->first, 30, 20) + 3), (Bytes{255, 40, 40}));
}

TEST(PagePreview, ChecksComeBeforeTheRender) {
  PreviewOptions plane = options_at(72);
  plane.mode = PreviewMode::Plane;
  // The page's colorants are 0 to 4, four process inks and the spot, so 5 is the first index out
  // of range.
  plane.plane = 5;
  auto missing = render_page_preview(sample_page(), plane);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "colorant 5 does not exist; the page has 5 colorants");

  auto profile = IccProfile::from_file(std::string(TUNSEL_ICC_DIR) + "/sRGB.icc");
  ASSERT_TRUE(profile) << profile.error();
  PreviewOptions composite = options_at(72);
  composite.output_profile = *profile;
  auto refused = render_page_preview(sample_page(), composite);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "cannot use the color profile: the preview profile is not a CMYK profile");
}

TEST(PagePreview, CompositeThroughAProfile) {
  auto profile = IccProfile::from_file(std::string(TUNSEL_ICC_DIR) + "/ghostscript/ps_cmyk.icc");
  ASSERT_TRUE(profile) << profile.error();
  PreviewOptions options = options_at(72);
  options.output_profile = *profile;
  options.pixel_format = PixelFormat::Rgba;
  auto rgba = render_page_preview(sample_page(), options);
  options.pixel_format = PixelFormat::Bgra;
  auto bgra = render_page_preview(sample_page(), options);
  ASSERT_TRUE(rgba && bgra);
  const std::uint8_t* a = pixel(rgba->first, 15, 20);
  const std::uint8_t* b = pixel(bgra->first, 15, 20);
  // The exact colours depend on the profile, so only their relation is checked. The two formats
  // must then hold the same red and blue with bytes 0 and 2 exchanged.
  EXPECT_LT(a[0], a[2]);  // cyan: little red, much blue
  EXPECT_EQ(a[0], b[2]);
  EXPECT_EQ(a[2], b[0]);
  EXPECT_EQ(a[3], 255);
  EXPECT_EQ(b[3], 255);
}

}  // namespace
}  // namespace tunsel
