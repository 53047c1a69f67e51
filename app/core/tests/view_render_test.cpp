/*
 * Renders small CMYK pages built in memory and compares the pixels, ink values and tile lists with
 * figures worked out from the drawing. test_page() supplies the document, whose cyan half and grey
 * square give known colours at known places. The rendering tests start either without a recorded
 * page, so that the call records one itself, or with the recording of an earlier render, which
 * must then be used again. The ink tests record the page first and read from that recording. The
 * resolution cap and the tile order are plain arithmetic and need no document.
 */
#include "tunsel-app/view/view_render.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/pdf_bytes.h"
#include "tunsel-app/view/tile_range.h"

namespace tunsel::app {
namespace {

// A page of `w` × `h` points: its left half full cyan, a 50 % black square in the middle of
// the right half.
SourceDocument test_page(double w = 200, double h = 100) {
  // For the default 200 × 100 page the cyan covers x 0 to 100, and the black square x 125 to 175
  // and y 25 to 75. The sample points in the tests below depend on these numbers.
  const std::string content = "1 0 0 0 k 0 0 " + std::to_string(w / 2) + " " + std::to_string(h) +
                              " re f 0 0 0 0.5 k " + std::to_string(w * 0.625) + " " +
                              std::to_string(h / 4) + " " + std::to_string(w / 4) + " " +
                              std::to_string(h / 2) + " re f";
  auto document =
      open_document(testing::pdf_bytes(testing::one_page_objects(w, h, "<< >>", content)));
  // The ASSERT macros need a function returning void, so a document that does not open is recorded
  // here with EXPECT and its message.
  EXPECT_TRUE(document) << document.error().message();
  return std::move(*document);
}

// A4 at 300 dpi would be about 2480 × 3508 pixels, 8.7 million. At 203.2 dpi it is 1680 × 2376,
// about 4 million. The long strip has few pixels in total, but its 21,600 points must fit into
// 16,383 pixels, which gives 54.61 dpi.
TEST(CappedPageDpi, LowersWholePagesToTheirPixelAndSideLimits) {
  const struct {
    double w, h, dpi, expected;
  } cases[] = {
      {595.28, 841.89, 72, 72},
      {595.28, 841.89, 300, 203.2},
      {300 * 72, 72, 72, 16383.0 * 72 / 21600},  // under the pixel limit, over the side limit
      {72, 300 * 72, 600, 54.6},                 // both limits
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(capped_page_dpi(c.w, c.h, c.dpi), c.expected, 0.05) << c.w << " x " << c.h;
  }
  // A tolerance of 0.05 dpi is about half a pixel on the long side, so the rounded side is checked
  // as a whole number too.
  const double a4 = capped_page_dpi(595.28, 841.89, 300);
  EXPECT_EQ(std::lround(841.89 * a4 / 72), 2376);
}

TEST(RenderViewImage, RendersWholePagesCappedAndRegionsAsAsked) {
  const SourceDocument document = test_page();
  ViewRenderRequest request;
  request.dpi = 72;
  // With no page given, the call has to record one, which is why record_ms must be above zero here
  // and zero for the region below.
  auto image = render_view_image(document, request, nullptr, nullptr);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 200u);
  EXPECT_EQ(image->height, 100u);
  EXPECT_EQ(image->pixels.size(), 200u * 100u * 4u);
  EXPECT_GT(image->record_ms, 0);
  ASSERT_EQ(image->inks.size(), 4u);
  EXPECT_EQ(image->inks[0].name, "Cyan");
  // RGBA: cyan on the left, white on the right edge, opaque everywhere.
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    // Four bytes per pixel, row after row from the top. Widening y first keeps the whole index
    // calculation in size_t.
    const std::uint8_t* p = &image->pixels[(std::size_t{y} * image->width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // The bounds are loose because the exact RGB value of cyan depends on the colour conversion.
  // Unprinted paper at the corner has to be exactly white.
  EXPECT_LT(pixel(10, 50)[0], 80);
  EXPECT_GT(pixel(10, 50)[2], 200);
  EXPECT_EQ(pixel(199, 0), (std::array<int, 4>{255, 255, 255, 255}));

  // A region keeps the resolution, however large the page would be; the page given is used.
  request.dpi = 2400;
  // At 2400 dpi the whole page would be about 6667 × 3333 pixels, far above the cap for whole
  // pages. The region counts in pixels of that large raster, and its own size is the size of the
  // image.
  request.region = PixelRegion{100, 50, 16, 8};
  auto region = render_view_image(document, request, image->page, nullptr);
  ASSERT_TRUE(region) << region.error();
  EXPECT_EQ(region->dpi, 2400);
  EXPECT_EQ(region->width, 16u);
  EXPECT_EQ(region->height, 8u);
  EXPECT_EQ(region->record_ms, 0);
  EXPECT_EQ(region->page, image->page);
}

TEST(RenderViewImage, RefusesResolutionsItCannotUse) {
  const SourceDocument document = test_page();
  // NaN fails ordinary comparisons and infinity passes a plain check for positive numbers, so both
  // stand beside zero and a negative value.
  for (double dpi : {0.0, -72.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    ViewRenderRequest request;
    request.dpi = dpi;
    auto image = render_view_image(document, request, nullptr, nullptr);
    ASSERT_FALSE(image) << dpi;
    EXPECT_NE(image.error().find("resolution"), std::string::npos) << image.error();
  }
  // A region at a resolution whose page raster passes 32-bit pixel counts.
  ViewRenderRequest request;
  // 200 points at this resolution are about 2.8e12 pixels, beyond the 4.3e9 that 32 bits can
  // count. The request is refused although the region itself is a single pixel.
  request.dpi = 1e12;
  request.region = PixelRegion{0, 0, 1, 1};
  auto image = render_view_image(document, request, nullptr, nullptr);
  ASSERT_FALSE(image);
  EXPECT_NE(image.error().find("too large"), std::string::npos) << image.error();
}

TEST(RenderViewImage, ShowsOneInkOrTheCompositeForAnInkBeyondThePage) {
  const SourceDocument document = test_page();
  ViewRenderRequest request;
  request.ink = 3;  // black alone: the cyan half stays white
  auto black = render_view_image(document, request, nullptr, nullptr);
  ASSERT_TRUE(black) << black.error();
  // The red byte of pixel (10, 50), in rows of 200 pixels. It is 255 on white paper and low under
  // cyan, so it tells the two pictures apart.
  EXPECT_EQ(black->pixels[(50 * 200 + 10) * 4], 255);
  // The page has inks 0 to 3. An index past them falls back to the composite instead of failing,
  // and the recording made for the black view serves again.
  request.ink = 7;
  auto composite = render_view_image(document, request, black->page, nullptr);
  ASSERT_TRUE(composite) << composite.error();
  EXPECT_LT(composite->pixels[(50 * 200 + 10) * 4], 80);
}

TEST(RenderThumbnail, IsTheAskedWidthOrTellsAMissingPage) {
  const SourceDocument document = test_page();
  auto thumbnail = render_thumbnail(document, 0, 50, nullptr, nullptr);
  ASSERT_TRUE(thumbnail) << thumbnail.error();
  EXPECT_EQ(thumbnail->width, 50u);
  EXPECT_EQ(thumbnail->height, 25u);
  // Page indexes start at 0 while the message counts from 1, so index 1 of a one-page document is
  // reported as page 2.
  auto missing = render_thumbnail(document, 1, 50, nullptr, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "page 2 does not exist");
}

TEST(SampleInksAtPoint, ReadsOnePixelAndNothingOutsideThePage) {
  const SourceDocument document = test_page();
  auto recording = record_page_timed(document, 0, nullptr);
  ASSERT_TRUE(recording) << recording.error();
  const RecordedPage& page = *recording->page;
  EXPECT_EQ(sample_inks_at_point(page, 72, 10, 50, true),
            (std::vector<std::uint8_t>{255, 0, 0, 0}));
  // Half of 255 is 127.5, so the rounding may fall on either side. The point (150, 50) is the
  // centre of the black square.
  const auto half_black = sample_inks_at_point(page, 72, 150, 50, true);
  ASSERT_TRUE(half_black);
  ASSERT_EQ(half_black->size(), 4u);
  EXPECT_NEAR((*half_black)[3], 128, 1);
  EXPECT_EQ((*half_black)[0], 0);
  // The coordinates are pixels at the given resolution. At 144 dpi the raster is 400 × 200 and
  // this is its last pixel, while at 72 dpi column 200 and row 100 are the first ones outside.
  EXPECT_EQ(sample_inks_at_point(page, 144, 399, 199, true),
            (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(sample_inks_at_point(page, 72, 200, 0, true));
  EXPECT_FALSE(sample_inks_at_point(page, 72, 0, 100, true));
}

TEST(PageCoverage, GivesTheMeanOfEachInk) {
  const SourceDocument document = test_page(400, 200);
  auto recording = record_page_timed(document, 0, nullptr);
  ASSERT_TRUE(recording);
  const std::vector<double> coverage = page_coverage(*recording->page, true);
  ASSERT_EQ(coverage.size(), 4u);
  EXPECT_NEAR(coverage[0], 0.5, 0.01);
  EXPECT_EQ(coverage[1], 0);
  // The square is 100 × 100 of 400 × 200 points, an eighth of the page, printed at half strength:
  // 0.0625.
  EXPECT_NEAR(coverage[3], 0.5 * 0.125, 0.01);
}

TEST(ComputeTileRange, ListsTheTilesNearestTheViewCentreFirst) {
  using Tiles = std::vector<TileKey>;
  // These lists fit tiles of 512 pixels. Tiles (1, 0) and (0, 1) are equally far from the centre,
  // and the one in the upper row comes first.
  EXPECT_EQ(compute_tile_range(1000, 1000, 0, 0, 100, 100),
            (Tiles{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // The view's centre is at x = 1105. Tile 2 has its centre at 1280, tile 1 at 768 and tile 3 at
  // 1792, so the distances are 175, 337 and 687. Tile 0 lies beyond the margin.
  EXPECT_EQ(compute_tile_range(2048, 512, 1100, 0, 10, 10), (Tiles{{2, 0}, {1, 0}, {3, 0}}));
  // A view far off the page still gives the nearest tile, whereas an empty page, an empty view or
  // a NaN position gives none.
  EXPECT_EQ(compute_tile_range(512, 512, -5000, -5000, 10, 10), (Tiles{{0, 0}}));
  EXPECT_TRUE(compute_tile_range(0, 512, 0, 0, 10, 10).empty());
  EXPECT_TRUE(compute_tile_range(512, 512, 0, 0, 0, 10).empty());
  EXPECT_TRUE(compute_tile_range(512, 512, 0, 0, std::nan(""), 10).empty());
  // A view in the middle of a large page: 3 × 3 tiles around it plus the margin.
  const Tiles middle = compute_tile_range(8192, 8192, 2048 + 100, 2048 + 100, 300, 300);
  // The view runs from 2148 to 2448, inside tile 4, which spans 2048 to 2559. One neighbour on
  // either side makes tiles 3 to 5 in both directions.
  ASSERT_EQ(middle.size(), 9u);
  EXPECT_EQ(middle.front(), (TileKey{4, 4}));
}

}  // namespace
}  // namespace tunsel::app
