// Every bound of the prepress library, each with the small request that goes past it (and,
// where it is cheap, the one that stays at it).
#include "tunsel-pdf/limits.h"

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../../tunsel/tests/support/pdf_bytes.h"
#include "impose/sticker/packing_input.h"
#include "impose/sticker/part_groups.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/flate.h"
#include "tunsel-fill/fill_features.h"
#include "tunsel-pdf/bleed/artwork_form.h"
#include "tunsel-pdf/bleed/edge_images.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/impose/content_aware_bleed.h"
#include "tunsel-pdf/impose/job.h"
#include "tunsel-pdf/impose/slots.h"
#include "tunsel-pdf/impose/sticker/packing.h"
#include "tunsel-pdf/transparency/transparency_scan.h"

namespace tunsel::pdf::impose {
namespace {

// The code the request ends in: a parse, fit or page assignment failure, or "ok". `pages`
// source pages are assigned to the sheets when it is not zero.
std::string outcome(const std::string& request_text, std::uint64_t pages) {
  auto request = parse_imposition_request(request_text);
  if (!request) return request.error();
  auto job = build_imposition_job(*request);
  if (!job) return job.error();
  if (pages == 0) return "ok";
  auto sides = assign_pages_by_pattern(*job, pages);
  return sides ? "ok" : sides.error();
}

// A sheet `width_mm` wide and 450 mm high with one square item `item_mm` wide (no counts
// given: one column, one row); `extra` adds members.
std::string sheet(double width_mm, double item_mm, const std::string& extra = "") {
  return fmt::format(R"({{"data": {{"customSheetSizeWidth": {}, "customSheetSizeHeight": 450,
      "customItemSizeWidth": {}, "customItemSizeHeight": {}, "bleedType": "NO_BLEED"{}}}}})",
                     width_mm, item_mm, item_mm, extra);
}

TEST(PdfLimits, EachLimitHasARequestThatTripsIt) {
  static_assert(limits::kMaxLengthMm == 100000.0);
  static_assert(limits::kMaxItemsPerSide == 100000);
  static_assert(limits::kMaxFinishingPositions == 10000);
  static_assert(limits::kMaxSheetSlotEntries == 1000000);
  struct Case {
    const char* limit;
    std::string request;
    std::uint64_t pages;
    std::string expected;
  };
  const Case cases[] = {
      {"kMaxLengthMm at", sheet(100000, 90), 0, "ok"},
      {"kMaxLengthMm past", sheet(100000.001, 90), 0, "IMPOSITION_INVALID_DIMENSIONS"},
      {"kMaxItemsPerSide past", sheet(320, 90, R"(, "numItemsHorizontal": 100001)"), 0,
       "IMPOSITION_TOO_MANY_ITEMS"},
      {"kMaxFinishingPositions past",
       sheet(320, 2, R"(, "layout": "N_UP", "finishing": {"mode": "AEROCUT_GUILLOTINE"})"), 0,
       "FINISHING_TOO_MANY_ITEMS"},
      // 100 slots a side, one side per page: 9999 pages fill 999 900 entries, 10 001 pages
      // 1 000 100.
      {"kMaxSheetSlotEntries at",
       sheet(320, 20, R"(, "numItemsHorizontal": 10, "numItemsVertical": 10)"), 9999, "ok"},
      {"kMaxSheetSlotEntries past",
       sheet(320, 20, R"(, "numItemsHorizontal": 10, "numItemsVertical": 10)"), 10001,
       "IMPOSITION_TOO_MANY_SHEETS"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.request, c.pages), c.expected) << c.limit;
}

// The content limits that a few bytes of content reach; the Contents, decode and extent bounds
// are tripped by their own tests (page_contents_test, content_extent_test) with small files.
TEST(PdfLimits, ContentLimitsHaveContentThatTripsThem) {
  static_assert(limits::kMaxOperandNesting == 256);
  static_assert(limits::kInlineImageLookahead == 256);
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']') + " 0 d";
  };
  // A binary byte this far behind a candidate EI makes it part of the image data.
  const auto image_with_binary_at = [](std::size_t offset) {
    std::string after(offset, ' ');
    return "BI /W 1 ID ab EI" + after + "\x80 q Q EI";
  };
  struct Case {
    const char* limit;
    std::string content;
    std::size_t operations;  // 0: refused
  };
  const Case cases[] = {
      {"kMaxOperandNesting at", nested(256), 1},
      {"kMaxOperandNesting past", nested(257), 0},
      {"kInlineImageLookahead inside", image_with_binary_at(200), 1},
      {"kInlineImageLookahead beyond", image_with_binary_at(300), 0},
  };
  for (const Case& c : cases) {
    auto operations = parse_page_content(c.content);
    EXPECT_EQ(operations ? operations->size() : 0, c.operations) << c.limit;
  }
}

TEST(PdfLimits, RastersPastTheCapAreRefusedBeforeAllocating) {
  static_assert(limits::kMaxRasterPixels == std::uint64_t{1} << 28);
  const std::vector<std::uint8_t> one{0};
  const std::uint64_t side = std::uint64_t{1} << 14;
  // A raster past the cap, and a one-pixel raster grown past it: the samples are never
  // looked at, so a single byte stands for them.
  auto big = mirror_extend_raster(one, side + 1, side, RasterColor::Gray, {});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "Failed to decode image: the image is too large");
  auto grown = mirror_extend_raster(one, 1, 1, RasterColor::Gray, {side, 0, side - 1, 1});
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error(), "Failed to decode image: the image is too large");
}

// The bleed's bounds, each reached by the smallest input that touches it: the result is the
// error code, "ok", or for the Default-space walk the colour space the walk ended on.
TEST(PdfLimits, BleedLimitsHaveInputsThatReachThem) {
  static_assert(limits::kMaxBleedSamples == std::uint64_t{32} << 20);
  static_assert(limits::kMaxBleedColorants == 32);
  static_assert(limits::kMaxArtworkContentBytes == std::uint64_t{64} << 20);
  static_assert(limits::kMaxDefaultSpaceSteps == 100);
  static_assert(limits::kMaxRasterBleedBytes == std::uint64_t{1} << 30);

  // One gray row 4096 wide grown by `band` mirrored rows: 4096 × (1 + band) samples.
  const auto band_of = [](std::uint32_t band) -> std::string {
    const std::vector<std::uint8_t> known(4096, 7);
    auto out =
        fill_bleed_band(known, 4096, 1, band, 1, fill::FeatureTransform{}, BleedMethod::Mirror);
    return out ? "ok" : out.error().code;
  };
  const auto colorants = [](std::size_t n) -> std::string {
    std::vector<Colorant> list(n);
    for (std::size_t i = 0; i < n; ++i) list[i].name = "Ink " + std::to_string(i);
    auto error = colorant_limit_error(list);
    return error ? error->code : "ok";
  };
  // A page in an RGB transparency group whose one content stream decodes to `bytes` spaces.
  const auto artwork_of = [](std::size_t bytes) -> std::string {
    const std::vector<std::uint8_t> plain(bytes, ' ');
    const auto packed = platform::pdf::flate_when_shorter(plain, 0);
    if (!packed) return "no flate";
    const std::string data(packed->begin(), packed->end());
    const auto file = tunsel::testing::pdf_bytes({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << >> "
        "/Group << /S /Transparency /CS /DeviceRGB >> >>",
        tunsel::testing::stream_object("/Filter /FlateDecode", data),
    });
    auto doc = platform::pdf::EditDocument::open_bytes(file);
    if (!doc) return "no document";
    const platform::pdf::ObjectId page = doc->page_ids().at(0);
    const auto isolation = artwork_needs_isolation(*doc, page);
    if (!isolation) return "not isolated";
    PageBoxes boxes;
    auto input = build_artwork_input(*doc, page, *isolation, boxes);
    return input ? "ok" : input.error().code;
  };
  // The page group's DeviceRGB through Default spaces that name each other in a ring of three
  // (RGB → Gray → CMYK → RGB …): the walk stops after its steps, 100 mod 3 = 1 step along the
  // ring, on DeviceGray. One more step would end on DeviceCMYK and isolate nothing.
  const auto default_ring = []() -> std::string {
    const auto file = tunsel::testing::pdf_bytes(tunsel::testing::one_page_objects(
        10, 10,
        "<< /ColorSpace << /DefaultRGB /DeviceGray /DefaultGray /DeviceCMYK "
        "/DefaultCMYK /DeviceRGB >> >> /Group << /S /Transparency /CS /DeviceRGB >>",
        "0 g"));
    auto doc = platform::pdf::EditDocument::open_bytes(file);
    if (!doc) return "no document";
    const auto isolation = artwork_needs_isolation(*doc, doc->page_ids().at(0));
    if (!isolation) return "not isolated";
    return isolation->color_space.as_name().value_or("not a name");
  };
  // A gray raster 32768 pixels square, grown by `columns` on the left: 2^30 bytes at 0.
  const auto raster_of = [](std::uint64_t columns) -> std::string {
    auto size = raster_bleed_size(std::uint64_t{1} << 15, std::uint64_t{1} << 15, RasterColor::Gray,
                                  {columns, 0, 0, 0});
    return size ? "ok" : size.error();
  };

  struct Case {
    const char* limit;
    std::function<std::string()> run;
    std::string expected;
  };
  const Case cases[] = {
      {"kMaxBleedSamples at", [&] { return band_of(8191); }, "ok"},
      {"kMaxBleedSamples past", [&] { return band_of(8192); }, "image-too-large"},
      {"kMaxBleedColorants at", [&] { return colorants(32); }, "ok"},
      {"kMaxBleedColorants past", [&] { return colorants(33); }, "unsupported-colorant"},
      {"kMaxArtworkContentBytes within", [&] { return artwork_of(1000); }, "ok"},
      {"kMaxArtworkContentBytes past", [&] { return artwork_of(limits::kMaxArtworkContentBytes); },
       "content-too-large"},
      {"kMaxDefaultSpaceSteps", default_ring, "DeviceGray"},
      {"kMaxRasterBleedBytes at", [&] { return raster_of(0); }, "ok"},
      {"kMaxRasterBleedBytes past", [&] { return raster_of(1); },
       "Raster bleed of 32768 + 1 + 0 by 32768 + 0 + 0 pixels exceeds the 1 GiB limit."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.limit;
}

TEST(PdfLimits, BackdropRendersOfAScanStopAtTheirLimit) {
  static_assert(limits::kMaxBackdropRenders == 2000);
  // One more half-transparent drawing of an image than the scan renders backdrops for, on a
  // page small enough that each render is a few pixels.
  std::string content;
  for (std::uint64_t i = 0; i <= limits::kMaxBackdropRenders; ++i) content += "/Im Do ";
  auto objects = tunsel::testing::one_page_objects(
      10, 10, "<< /XObject << /Im 5 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>",
      "/H gs 10 0 0 10 0 0 cm " + content);
  objects.push_back(tunsel::testing::stream_object(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
      "/ColorSpace /DeviceGray",
      std::string(1, '\x80')));
  const auto bytes = tunsel::testing::pdf_bytes(objects);
  auto scan = scan_transparency(*bytes, {});
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->backdrop_renders, limits::kMaxBackdropRenders);
  const auto& images = scan->analysis.pages.at(0).images;
  ASSERT_EQ(images.size(), limits::kMaxBackdropRenders + 1);
  EXPECT_TRUE(images[limits::kMaxBackdropRenders - 1].solid_background);
  EXPECT_FALSE(images[limits::kMaxBackdropRenders].solid_background);
}

// The sticker packing's copies and marks are counted before any is made (the packing tests
// trip both at their limits); its grouped work is counted as it goes and stops at the limit the
// caller sets.
TEST(PdfLimits, GroupedStickerPartsStopAtTheirShelfTests) {
  static_assert(limits::kMaxStickerPlacements == 100000);
  static_assert(limits::kMaxOposMarksPerSheet == 10000);
  static_assert(limits::kMaxGroupedShelfTests == 10000000000);
  StickerItem square;
  square.id = "square";
  square.width_mm = square.height_mm = 20;
  square.quantity = 204;  // one A3 group
  const std::vector<StickerItem> items = {square};
  StickerSettings settings = normalized_sticker_settings({});
  settings.packing_mode = PackingMode::GroupedParts;

  ShelfWork unlimited;
  ASSERT_TRUE(build_part_groups(items, settings, unlimited));
  StickerRequest request;
  request.items = items;
  request.settings = settings;
  PackingWork work;
  ASSERT_TRUE(pack_sticker_sheets(request, work));
  EXPECT_EQ(work.shelf_tests, unlimited.tests);

  // Each trial stops once it alone passes the limit; the trials' sum decides the refusal.
  ShelfWork limited{.limit = unlimited.tests / 100};
  auto refused = build_part_groups(items, settings, limited);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kGroupingTooLong);
  EXPECT_GT(limited.tests, limited.limit);
  EXPECT_LT(limited.tests, unlimited.tests);
  // One test short: every trial completes, and their sum is refused.
  ShelfWork just_short{.limit = unlimited.tests - 1};
  EXPECT_FALSE(build_part_groups(items, settings, just_short));
  EXPECT_EQ(just_short.tests, unlimited.tests);
}

}  // namespace
}  // namespace tunsel::pdf::impose
