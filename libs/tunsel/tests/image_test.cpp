// Images and stencil masks from PDF files: recorded payloads and the pixels they paint.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "raster/affine_ops.h"
#include "raster/tile_renderer.h"
#include "support/fixture_pages.h"
#include "tunsel/limits.h"
#include "tunsel/record.h"

namespace tunsel {
namespace {

RecordedPage record_fixture(const std::string& name) {
  return testing::record_fixture_page("img", name);
}

// The page's planes at 72 dpi: 100 × 100 pixels for the 100 pt fixtures.
std::vector<std::vector<std::uint8_t>> render_page(const RecordedPage& page) {
  return testing::render_recorded(page);
}

using testing::only_leaf;

// Bytes of inks at pixel (x, y) of a 100-pixel-wide page, one per plane.
struct Probe {
  int x, y;
  std::vector<std::uint8_t> inks;
};

TEST(ImagePainting, SamplesLandOnTheirPixels) {
  struct Case {
    const char* file;
    std::uint8_t kind;  // paint kind of the leaf item
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"cmyk8.pdf",
       2,
       {{12, 25, {255, 0, 0, 0}},
        {37, 25, {0, 255, 0, 0}},
        {62, 25, {0, 0, 255, 0}},
        {87, 25, {0, 0, 0, 255}},
        {12, 75, {64, 0, 0, 0}},
        {37, 75, {0, 128, 0, 0}},
        {62, 75, {0, 0, 191, 0}},
        {87, 75, {0, 0, 0, 0}}}},
      // An index above the highest one takes the highest one's colour.
      {"indexed.pdf",
       2,
       {{12, 50, {0, 0, 0, 0}},
        {37, 50, {255, 0, 0, 0}},
        {62, 50, {0, 0, 0, 255}},
        {87, 50, {0, 0, 0, 255}}}},
      {"gray1.pdf",
       2,
       {{12, 50, {0, 0, 0, 255}},
        {37, 50, {0, 0, 0, 0}},
        {62, 50, {0, 0, 0, 255}},
        {87, 50, {0, 0, 0, 0}}}},
      {"gray1_decode.pdf",
       2,
       {{12, 50, {0, 0, 0, 0}},
        {37, 50, {0, 0, 0, 255}},
        {62, 50, {0, 0, 0, 0}},
        {87, 50, {0, 0, 0, 255}}}},
      // 16-bit samples: 0xFFFF full, 0x8000 half (128), into the spot's own plane.
      {"spot16.pdf", 2, {{25, 50, {0, 0, 0, 0, 255}}, {75, 50, {0, 0, 0, 0, 128}}}},
      {"smask.pdf", 2, {{25, 50, {0, 0, 0, 255}}, {75, 50, {0, 0, 0, 0}}}},
      {"colorkey.pdf", 2, {{25, 50, {0, 0, 0, 255}}, {75, 50, {0, 0, 0, 0}}}},
      // A stencil paints its fill colour where the mask sample is 0.
      {"stencil.pdf",
       3,
       {{12, 50, {0, 255, 0, 0}},
        {37, 50, {0, 0, 0, 0}},
        {62, 50, {0, 0, 0, 0}},
        {87, 50, {0, 255, 0, 0}}}},
      {"inline.pdf", 2, {{25, 50, {0, 0, 0, 255}}, {75, 50, {0, 0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    RecordedPage page = record_fixture(c.file);
    const DisplayItem* leaf = only_leaf(page);
    ASSERT_NE(leaf, nullptr) << c.file;
    EXPECT_EQ(std::to_underlying(leaf->paint.kind()), c.kind) << c.file;
    EXPECT_EQ(leaf->opacity, 1.0f) << c.file;
    auto planes = render_page(page);
    for (const Probe& p : c.probes) {
      ASSERT_EQ(planes.size(), p.inks.size()) << c.file;
      for (std::size_t k = 0; k < planes.size(); ++k) {
        EXPECT_EQ(planes[k][static_cast<std::size_t>(p.y) * 100 + p.x], p.inks[k])
            << c.file << " ink " << k << " at " << p.x << "," << p.y;
      }
    }
  }
}

// Every pixel shows the sample (and own-alpha sample) under its centre through the inverse
// image matrix, whether the image lies along the pixel axes (sample columns and rows worked out
// once per column and row, equal samples painted as runs) or is turned; mirrored, stretched by
// a fraction of a pixel per sample, with an own alpha on a grid of another size.
TEST(ImagePainting, EveryPixelTakesTheSampleUnderItsCentre) {
  constexpr std::uint32_t kSide = 32, kWidth = 7, kHeight = 6;
  auto image = std::make_shared<ImagePaint>();
  image->width = kWidth;
  image->height = kHeight;
  image->inks.set = ColorantSet::list(ColorantList{1, 4});
  for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
    // Samples 3 and 4 are equal, so a run crosses from one to the other.
    const auto v = static_cast<std::uint8_t>(i == 4 ? 3 * 5 + 10 : i * 5 + 10);
    image->inks.bytes.insert(image->inks.bytes.end(), {v, static_cast<std::uint8_t>(255 - v)});
  }
  image->alpha = ImageAlpha{{255, 0, 255, 255, 255, 0, 0, 255, 255, 0, 255, 255}, 3, 4};
  const std::shared_ptr<const ImagePaint> shared = image;
  struct Case {
    const char* name;
    Affine matrix;  // image samples → page (= tile pixels)
  };
  const Case cases[] = {
      {"along the axes, mirrored", {5.3, 0, 0, -6.1, -1.7, 33.9}},
      {"along the axes", {4.9, 0, 0, 5.6, -0.45, -0.8}},
      {"turned a quarter", {0, 5.3, 6.1, 0, -2.2, -1.3}},
  };
  for (const Case& c : cases) {
    DisplayItem item;
    item.paint = ItemPaint(shared);
    item.shape = ImageRectShape{c.matrix, kWidth, kHeight};
    item.bbox = Rect{0, 0, kSide, kSide};
    DisplayList list;
    list.items = {item};
    TileRenderer renderer(kSide, 5, {}, true, nullptr);
    std::atomic<bool> limit{false};
    const std::uint32_t first = 0;
    const auto tile = renderer.render_tile(list, std::span(&first, 1), {}, 0, 0, limit);
    const Affine inverse = *invert(c.matrix);
    const auto index = [](double u, std::uint32_t n) -> std::size_t {
      return static_cast<std::size_t>(std::clamp(std::floor(u), 0.0, n - 1.0));
    };
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const Point uv = inverse.apply({x + 0.5, y + 0.5});
        const std::size_t s = index(uv.y, kHeight) * kWidth + index(uv.x, kWidth);
        const std::size_t m = index(uv.y * 4 / kHeight, 4) * 3 + index(uv.x * 3 / kWidth, 3);
        const bool shown = image->alpha->bytes[m] != 0;
        const std::size_t p = std::size_t{y} * kSide + x;
        ASSERT_EQ(tile[1 * kSide * kSide + p], shown ? image->inks.bytes[s * 2] : 0)
            << c.name << " at " << x << "," << y;
        ASSERT_EQ(tile[4 * kSide * kSide + p], shown ? image->inks.bytes[s * 2 + 1] : 0)
            << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(ImageRecording, SourceAndOwnMasks) {
  RecordedPage xobject = record_fixture("smask.pdf");
  const ImagePaint* image = only_leaf(xobject)->paint.image();
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(image->source);
  EXPECT_EQ(image->source->number, 5u);
  EXPECT_TRUE(image->has_own_soft_mask);
  ASSERT_TRUE(image->alpha);
  EXPECT_EQ(image->alpha->bytes, (std::vector<std::uint8_t>{255, 0}));
  // DeviceCMYK samples pass through as ink samples.
  EXPECT_EQ(image->inks.bytes, (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));

  RecordedPage inline_page = record_fixture("inline.pdf");
  const ImagePaint* inline_image = only_leaf(inline_page)->paint.image();
  ASSERT_NE(inline_image, nullptr);
  EXPECT_FALSE(inline_image->source);
  EXPECT_FALSE(inline_image->has_own_soft_mask);

  // A colour-key mask becomes alpha on the sample grid, without the own-soft-mask flag.
  RecordedPage keyed = record_fixture("colorkey.pdf");
  const ImagePaint* keyed_image = only_leaf(keyed)->paint.image();
  ASSERT_NE(keyed_image, nullptr);
  ASSERT_TRUE(keyed_image->alpha);
  EXPECT_EQ(keyed_image->alpha->bytes, (std::vector<std::uint8_t>{255, 0}));
  EXPECT_FALSE(keyed_image->has_own_soft_mask);
}

// CMYK JPEGs (DCTDecode, 4 components, the Adobe APP14 marker the encoder always writes):
// the decoded samples are taken as they are stored, and a Decode array turns stored inverted
// values (as Photoshop stores them) back. Both files hold the same 8 × 8 samples: C = 255i/7,
// M = 255j/7, Y = (37i + 91j) mod 256, K = 128 where i + j is a multiple of 3; quality 100
// without subsampling keeps every value within a few levels.
TEST(ImageRecording, CmykJpegSamplesAsStoredOrDecoded) {
  std::vector<std::uint8_t> expected;
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      expected.insert(expected.end(), {static_cast<std::uint8_t>(255 * i / 7),
                                       static_cast<std::uint8_t>(255 * j / 7),
                                       static_cast<std::uint8_t>((i * 37 + j * 91) % 256),
                                       static_cast<std::uint8_t>((i + j) % 3 == 0 ? 128 : 0)});
    }
  }
  for (const char* file : {"jpeg_cmyk.pdf", "jpeg_cmyk_inverted.pdf"}) {
    RecordedPage page = testing::record_fixture_page("img/compare", file);
    const DisplayItem* leaf = only_leaf(page);
    ASSERT_NE(leaf, nullptr) << file;
    const ImagePaint* image = leaf->paint.image();
    ASSERT_NE(image, nullptr) << file;
    EXPECT_EQ(image->width, 8u) << file;
    EXPECT_EQ(image->height, 8u) << file;
    EXPECT_EQ(leaf->color_family, ColorFamily::Cmyk) << file;
    ASSERT_EQ(image->inks.bytes.size(), expected.size()) << file;
    int worst = 0;
    for (std::size_t k = 0; k < expected.size(); ++k)
      worst = std::max(worst, std::abs(int{image->inks.bytes[k]} - int{expected[k]}));
    EXPECT_LE(worst, 4) << file;
  }
}

// Headers of 100,000 × 100,000 and 60,000 × 60,000 samples in files of a few hundred bytes:
// the image is decoded halved per axis until it fits the per-image ceiling (the reader itself
// refuses sides above 65,536), and still covers the page.
TEST(ImageRecording, HugeImageDecodedReduced) {
  RecordedPage huge = record_fixture("huge.pdf");
  for (const DisplayItem& item : huge.display_list.items) {
    if (const ImagePaint* image = item.paint.image())
      EXPECT_LE(image->inks.bytes.size(), limits::kMaxImageBytes);
  }
  RecordedPage page = record_fixture("big.pdf");
  const DisplayItem* leaf = only_leaf(page);
  ASSERT_NE(leaf, nullptr);
  const ImagePaint* image = leaf->paint.image();
  ASSERT_NE(image, nullptr);
  EXPECT_LT(image->width, 100000u);
  EXPECT_EQ(image->width, image->height);
  EXPECT_LE(image->inks.bytes.size(), limits::kMaxImageBytes);
  EXPECT_EQ(image->inks.bytes.size(),
            std::size_t{image->width} * image->height * image->inks.set.bytes_per_pixel());
  EXPECT_NEAR(leaf->bbox.x0, 0, 1e-6);
  EXPECT_NEAR(leaf->bbox.y0, 0, 1e-6);
  EXPECT_NEAR(leaf->bbox.x1, 100, 1e-6);
  EXPECT_NEAR(leaf->bbox.y1, 100, 1e-6);
}

}  // namespace
}  // namespace tunsel
