/*
 * Drives the preview sinks with made-up ink planes and checks that the pixels and counters don't
 * depend on how a page is cut into bands. A Page keeps whole planes and hands them over top to
 * bottom; render runs that through a PreviewBaseSink and returns the image, while the counters
 * land in the caller's PreviewStats. The tests compare two such images, or one image with values
 * worked out from the planes. The overprint test feeds a PreviewWarningSink directly, over an
 * image that starts white.
 */
#include "preview/preview_sinks.h"

#include <random>

#include <gtest/gtest.h>

namespace tunsel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A page of `inks` random planes, delivered to a sink in bands of `band_rows`.
struct Page {
  std::uint32_t width = 0, height = 0;
  std::vector<Bytes> planes;

  Page(std::uint32_t w, std::uint32_t h, std::size_t inks, unsigned seed) : width(w), height(h) {
    std::mt19937 random(seed);
    planes.assign(inks, Bytes(w * h));
    for (auto& plane : planes) {
      // About a quarter of the samples are forced to 0, so ink-free spots are common; a plain
      // random byte would be 0 only once in 256.
      for (auto& v : plane) v = random() % 4 == 0 ? 0 : static_cast<std::uint8_t>(random());
    }
  }

  template <typename Sink>
  void deliver(Sink& sink, std::uint32_t band_rows) const {
    BandPlanes band;
    band.width = width;
    for (std::uint32_t top = 0; top < height; top += band_rows) {
      band.first_row = top;
      // The last band takes what is left: 40 rows in bands of 16 arrive as 16, 16 and 8.
      band.rows = std::min(band_rows, height - top);
      band.planes.clear();
      for (const auto& plane : planes) {
        band.planes.emplace_back(plane.begin() + top * width,
                                 plane.begin() + (top + band.rows) * width);
      }
      // A failure here returns from deliver only, so render still returns its partly filled image.
      ASSERT_TRUE(sink.on_band(band).has_value());
    }
  }
};

Bytes render(const Page& page, const PreviewView& view, PixelFormat format, bool rich_black,
             std::uint32_t band_rows, PreviewStats& stats) {
  Bytes image(std::size_t{page.width} * page.height * bytes_per_pixel(format), 0);
  PreviewBaseSink sink(view, PreviewTarget{image, format, page.width, 0, 0}, rich_black, 255,
                       stats);
  page.deliver(sink, band_rows);
  return image;
}

TEST(PreviewSinks, BandHeightDoesNotChangeTheImage) {
  ColorantTable table;
  table.find_or_add_colorant("Orange", {0, 0.5f, 1, 0});
  const Page page(33, 40, 5, 11);
  PreviewView composite;
  composite.visibility = ink_visibility(table.colorants(), {});
  PreviewView total;
  total.kind = PreviewView::Kind::TotalInk;
  total.total_ink_planes = {0, 1, 2, 3, 4};
  // Five planes sum to at most 5 × 255 = 1275, so this limit can be passed by some pixels and kept
  // by others.
  total.limit = 637;
  for (const PreviewView* view : {&composite, &total}) {
    PreviewStats whole_stats, banded_stats;
    const Bytes whole = render(page, *view, PixelFormat::Bgra, true, 40, whole_stats);
    const Bytes banded = render(page, *view, PixelFormat::Bgra, true, 16, banded_stats);
    EXPECT_EQ(whole, banded);
    EXPECT_EQ(whole_stats.rich_black_pixels, banded_stats.rich_black_pixels);
    EXPECT_EQ(whole_stats.over_limit_pixels, banded_stats.over_limit_pixels);
    EXPECT_EQ(whole_stats.max_total_ink, banded_stats.max_total_ink);
  }
}

TEST(PreviewSinks, HiddenSpotsGiveTheCompositeOfThePageWithoutThem) {
  ColorantTable with_spots;
  with_spots.find_or_add_colorant("Orange", {0, 0.5f, 1, 0});
  with_spots.find_or_add_colorant("Varnish", {0.1f, 0, 0, 0});
  Page page(20, 20, 6, 5);
  PreviewView hidden;
  const std::vector<std::uint16_t> spots = {4, 5};
  hidden.visibility = ink_visibility(with_spots.colorants(), spots);
  PreviewStats stats;
  const Bytes a = render(page, hidden, PixelFormat::Rgb, false, 16, stats);
  // Cutting the same page down keeps its process bytes identical in both renders, so a difference
  // can only come from the hidden spots.
  page.planes.resize(4);
  PreviewView plain;
  plain.visibility = ink_visibility(ColorantTable().colorants(), {});
  const Bytes b = render(page, plain, PixelFormat::Rgb, false, 16, stats);
  EXPECT_EQ(a, b);
}

TEST(PreviewSinks, PlaneViewIsAGreyFilm) {
  const Page page(7, 3, 5, 2);
  PreviewView view;
  view.kind = PreviewView::Kind::Plane;
  view.plane = 4;
  PreviewStats stats;
  const Bytes image = render(page, view, PixelFormat::Rgba, false, 16, stats);
  for (std::size_t j = 0; j < page.planes[4].size(); ++j) {
    const std::uint8_t g = 255 - page.planes[4][j];
    ASSERT_EQ(image[j * 4 + 0], g);
    ASSERT_EQ(image[j * 4 + 1], g);
    ASSERT_EQ(image[j * 4 + 2], g);
    ASSERT_EQ(image[j * 4 + 3], 255);
  }
}

TEST(PreviewSinks, WarningSinkCountsOverprintAcrossBands) {
  Page page(10, 20, 2, 1);
  for (auto& v : page.planes[0]) v = 200;
  // 50 still tints the pixel but is too low to count, hence the white total of 0; the 10 × 20 =
  // 200 overprint pixels add up over bands of 16 and 4 rows.
  for (auto& v : page.planes[1]) v = 50;
  Bytes image(10 * 20 * 3, 255);
  PreviewStats stats;
  PreviewWarningSink sink(PreviewTarget{image, PixelFormat::Rgb, 10, 0, 0}, true, true, stats);
  page.deliver(sink, 16);
  EXPECT_EQ(stats.overprint_pixels, 200u);
  EXPECT_EQ(stats.white_overprint_pixels, 0u);
}

}  // namespace
}  // namespace tunsel
