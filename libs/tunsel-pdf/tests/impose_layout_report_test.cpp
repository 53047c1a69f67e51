// The layout report of the preview, the source kinds and the imposition warnings.
#include <string>

#include <gtest/gtest.h>

#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::pdf::impose {
namespace {

// The 3 × 8 card grid as a wrapped request. N_UP puts successive pages into successive slots, so
// page counts turn directly into sheets.
const char* const kCards = R"({"data": {
  "customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
  "customItemSizeWidth": 90, "customItemSizeHeight": 50,
  "bleedType": "NO_BLEED", "spacingHorizontal": "0", "spacingVertical": "0",
  "automaticNumberOfHorizontalItems": true, "automaticNumberOfVerticalItems": true,
  "layout": "N_UP"}})";

TEST(ImposeLayoutReport, CentredCardGrid) {
  auto layout = preview_imposition(kCards, 26);
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_EQ(layout->sheet_mm, (std::array<double, 2>{320, 450}));
  EXPECT_EQ(layout->item_mm, (std::array<double, 2>{90, 50}));
  EXPECT_EQ(layout->columns, 3u);
  EXPECT_EQ(layout->rows, 8u);
  EXPECT_EQ(layout->layout, "N_UP");
  EXPECT_EQ(layout->bleed_type, "NO_BLEED");
  EXPECT_FALSE(layout->two_sided);
  EXPECT_FALSE(layout->finishing);
  EXPECT_FALSE(layout->aero_cut);
  ASSERT_EQ(layout->slots.size(), 24u);
  // The grid is centred and positions are measured from the bottom left: (320 - 270) / 2 = 25 and
  // (450 - 400) / 2 = 25. The top row therefore starts at 25 + 7 × 50 = 375. Slots run down a
  // column before moving right, so slot 7 ends the first column and slot 23 the last, at 25 + 2 ×
  // 90 = 205.
  EXPECT_EQ(layout->slots[0].x_mm, 25);
  EXPECT_EQ(layout->slots[0].y_mm, 375);
  EXPECT_EQ(layout->slots[7].row, 7u);
  EXPECT_EQ(layout->slots[7].y_mm, 25);
  EXPECT_EQ(layout->slots[23].x_mm, 205);
  // 26 pages on 24 slots need a second sheet, which holds pages 25 and 26 and leaves its other
  // slots empty.
  ASSERT_EQ(layout->sheets.size(), 2u);
  EXPECT_EQ(layout->sheets[0][0], 1u);  // page numbers from 1
  EXPECT_EQ(layout->sheets[1][1], 26u);
  EXPECT_FALSE(layout->sheets[1][2]);
  EXPECT_TRUE(layout->warnings.empty());

  auto job = build_imposition_job(*parse_imposition_request(kCards));
  ASSERT_TRUE(job);
  const GridPlacement placement = grid_placement(*job);
  // The placement in points agrees with the report: 25 mm × 2.83465 = 70.86625.
  EXPECT_DOUBLE_EQ(placement.x_pt, 70.86625);
  EXPECT_DOUBLE_EQ(placement.y_pt, 70.86625);
}

TEST(ImposeLayoutReport, OuterClearance) {
  struct Case {
    const char* changes;
    bool warned;
  };
  // The counts are given, so the fit accepts a tight grid and the report warns about it. Three
  // items take 270 mm: a 320 mm sheet leaves 25 mm on each side, 280 leaves 5, too little for
  // bleed and crop marks, and 276 leaves 3, less than the bleed of 4. The 25 mm above and below is
  // the same in all rows.
  const Case cases[] = {
      {R"("bleedType": "BLEED_INCLUDED", "bleed": 3, "cropMarks": true, "numItemsHorizontal": 3,
          "numItemsVertical": 8, "customSheetSizeWidth": 320)",
       false},
      {R"("bleedType": "BLEED_INCLUDED", "bleed": 3, "cropMarks": true, "numItemsHorizontal": 3,
          "numItemsVertical": 8, "customSheetSizeWidth": 280)",
       true},
      {R"("bleedType": "BLEED_INCLUDED", "bleed": 4, "numItemsHorizontal": 3,
          "numItemsVertical": 8, "customSheetSizeWidth": 276)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes);
    // The sheet width is left to each row, because the request reader refuses a known key that
    // appears twice.
    const std::string text = std::string(R"({"customSheetSizeHeight": 450,
        "customItemSizeWidth": 90, "customItemSizeHeight": 50, )") +
                             c.changes + "}";
    auto layout = preview_imposition(text, 1);
    ASSERT_TRUE(layout) << layout.error().message;
    // Too little clearance is a warning, so the layout is still delivered.
    EXPECT_EQ(layout->warnings.empty(), !c.warned);
    if (c.warned) {
      EXPECT_EQ(layout->warnings, std::vector<std::string>{"outer-clearance"});
    }
  }
}

TEST(ImposeLayoutReport, PagesAndSides) {
  auto layout = preview_imposition(R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
      "customItemSizeWidth": 90, "customItemSizeHeight": 50})",
                                   0);
  ASSERT_TRUE(layout);
  EXPECT_TRUE(layout->sheets.empty());  // step and repeat of no pages
  layout = preview_imposition(R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
      "customItemSizeWidth": 90, "customItemSizeHeight": 50, "layout": "N_UP"})",
                              0);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->sheets.size(), 1u);
  // With no pages, N_UP still shows one sheet with empty slots, unlike step and repeat above.
  EXPECT_FALSE(layout->sheets[0][0]);
  layout = preview_imposition(R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
      "customItemSizeWidth": 148, "customItemSizeHeight": 210, "layout": "BOOKLET",
      "numItemsHorizontal": 2})",
                              8);
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_TRUE(layout->two_sided);
  // Eight pages at two per side make four sides. The booklet is two-sided although the request
  // names no duplex mode, and its first slot takes the last page.
  EXPECT_EQ(layout->sheets.size(), 4u);
  EXPECT_EQ(layout->sheets[0][0], 8u);
}

TEST(ImposeLayoutReport, FinishingCountsFilledPositions) {
  auto layout = preview_imposition(R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
      "customItemSizeWidth": 90, "customItemSizeHeight": 50, "layout": "N_UP",
      "duplexMode": "DUPLEX_LONG_EDGE", "finishing": {"mode": "AEROCUT_ONLY"}})",
                                   25);
  ASSERT_TRUE(layout) << layout.error().message;
  ASSERT_TRUE(layout->finishing);
  // The request gives no item counts, so the 21 positions come from the finishing plan. Automatic
  // counting finds 24 for the same sizes in CentredCardGrid.
  EXPECT_EQ(layout->finishing->capacity, 21u);
  // 25 pages on 21 slots, duplex: sheet 0 has sides 0 and 1 (21 + 4 pages).
  EXPECT_EQ(layout->finishing->filled_per_physical_sheet, (std::vector<std::uint64_t>{21}));
  EXPECT_EQ(layout->finishing->total_pieces, 21u);
  EXPECT_EQ(layout->slots.front().x_mm, 18);  // the plan's origin
  EXPECT_EQ(layout->slots[6].y_mm, 20);
}

TEST(ImposeLayoutReport, FactoryJobPlacesTheGridAtItsMargins) {
  // No sheet or item size is given; the factory job supplies them, and its margins replace the
  // centring used for a free grid.
  auto layout = preview_imposition(R"({"aeroCut": {"job": 220, "machine": 3}, "bleed": 3})", 1);
  ASSERT_TRUE(layout) << layout.error().message;
  ASSERT_TRUE(layout->aero_cut);
  EXPECT_EQ(layout->aero_cut->barcode, "ACX3220");
  EXPECT_EQ(layout->slots[6].x_mm, 25.5);
  EXPECT_EQ(layout->slots[6].y_mm, 20);
  EXPECT_TRUE(layout->warnings.empty());
}

TEST(ImposeLayoutReport, ErrorsCarryTheirCodes) {
  struct Case {
    const char* text;
    std::uint64_t pages;
    const char* code;
  };
  // "{" fails in the reader, while "{}" reads well and fails later on its zero sizes. The pattern
  // "x" also passes the reader and is refused by the job, yet both are reported as
  // invalid-request. The last row uses the largest 64-bit count, which is a valid number for the
  // reader and has to be stopped by the sheet limit.
  const Case cases[] = {
      {"{", 1, "invalid-request"},
      {"{}", 1, "invalid-dimensions"},
      {R"({"pagePattern": "x"})", 1, "invalid-request"},
      {R"({"customSheetSizeWidth": 100, "customSheetSizeHeight": 100, "customItemSizeWidth": 200,
          "customItemSizeHeight": 10})",
       1, "layout-does-not-fit"},
      {R"({"aeroCut": {"job": 221}})", 1, "unsupported-aerocut-preset"},
      {R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450, "customItemSizeWidth": 90,
          "customItemSizeHeight": 50, "manualPageAssignments": [[0, 0, 0]]})",
       1, "invalid-request"},
      {R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450, "customItemSizeWidth": 90,
          "customItemSizeHeight": 50, "layout": "BOOKLET", "numItemsHorizontal": 2,
          "pagesPerSignature": 18446744073709551615})",
       4, "too-many-sheets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto layout = preview_imposition(c.text, c.pages);
    ASSERT_FALSE(layout);
    EXPECT_EQ(layout.error().code, c.code);
  }
}

TEST(ImposeLayoutReport, HostileCountsAreRefusedQuickly) {
  struct Case {
    const char* text;
    const char* code;
  };
  // An item of 0.001 mm would give about 320000 columns and 450000 rows, some 1.4e11 positions.
  // The given count of 18446744073709551615 columns at 1e-9 mm would not fit the sheet either, yet
  // the expected code is the one for the count. 1e308 is finite, but turning it into points would
  // overflow to infinity, so a test for infinity in the input is not enough.
  const Case cases[] = {
      // Counting columns of a vanishing item would never end.
      {R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
          "customItemSizeWidth": 1e-300, "customItemSizeHeight": 50,
          "automaticNumberOfHorizontalItems": true})",
       "too-many-items"},
      {R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
          "customItemSizeWidth": 0.001, "customItemSizeHeight": 0.001,
          "automaticNumberOfHorizontalItems": true, "automaticNumberOfVerticalItems": true})",
       "too-many-items"},
      // Given counts would size the gutter and slot lists.
      {R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
          "customItemSizeWidth": 1e-9, "customItemSizeHeight": 1e-9,
          "numItemsHorizontal": 18446744073709551615, "numItemsVertical": 2})",
       "too-many-items"},
      {R"({"customSheetSizeWidth": 1e308, "customSheetSizeHeight": 450,
          "customItemSizeWidth": 90, "customItemSizeHeight": 50})",
       "invalid-dimensions"},
      {R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
          "customItemSizeWidth": 90, "customItemSizeHeight": 50, "bleed": 1e308})",
       "invalid-bleed"},
      {R"({"customSheetSizeWidth": 320, "customSheetSizeHeight": 450,
          "customItemSizeWidth": 90, "customItemSizeHeight": 50,
          "spacingHorizontal": "1e308"})",
       "invalid-spacing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto layout = preview_imposition(c.text, 1);
    ASSERT_FALSE(layout);
    EXPECT_EQ(layout.error().code, c.code);
  }
  // A page count far beyond any sheet list is refused before the sides are built.
  auto layout = preview_imposition(kCards, ~std::uint64_t{0});
  // This count is the largest 64-bit value. Rounding up to whole sheets by adding 23 first would
  // wrap it to 22 and give no sheets at all, so the limit must hold without such a sum.
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error().code, "too-many-sheets");
}

TEST(ImposeLayoutReport, ReportRounding) {
  // Converting to points and back may miss 320 by a tiny fraction; rounding to thousandths of a
  // millimetre restores it.
  EXPECT_EQ(round_report_mm(320 * kImposePointsPerMm), 320);
  EXPECT_EQ(round_report_mm(0.0014 * kImposePointsPerMm), 0.001);
  EXPECT_EQ(round_report_mm(-0.0015 * kImposePointsPerMm), -0.002);  // halves away from zero
  // The scaled value is far beyond any 64-bit integer, so rounding must stay in floating point.
  // The expected value repeats the same operations in the same order to match bit for bit.
  EXPECT_EQ(round_report_mm(1e300), 1e300 / kImposePointsPerMm * 1000 / 1000);
}

TEST(ImposeLayoutReport, SourceKinds) {
  // Taking a std::string keeps the length, so zero bytes inside a signature survive. The inputs
  // that contain them need the s suffix, since a plain literal would end at the first zero.
  auto kind = [](std::string bytes) {
    return source_content_type(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  };
  using namespace std::string_literals;
  EXPECT_EQ(kind("%PDF-1.7\n"), "application/pdf");
  EXPECT_EQ(kind(std::string(500, 'x') + "%PDF-1.4"), "application/pdf");
  // The five bytes of "%PDF-" must lie within the first 1024: 1019 + 5 = 1024 is the last start
  // that works, and 1020 is one too far.
  EXPECT_EQ(kind(std::string(1019, 'x') + "%PDF-1.4"), "application/pdf");
  EXPECT_FALSE(kind(std::string(1020, 'x') + "%PDF-1.4"));
  EXPECT_EQ(kind("\xFF\xD8\xFF"s), "image/jpeg");
  EXPECT_FALSE(kind("abc"));
  // TIFF has two byte orders, so the number 42, which is '*', comes before its zero byte after II
  // and behind it after MM.
  EXPECT_EQ(kind("II*\0"s), "image/tiff");
  EXPECT_EQ(kind("MM\0*rest"s), "image/tiff");
  EXPECT_EQ(kind("\x89PNG\r\n\x1A\n"s), "image/png");
  // The RIFF size field is zero here, so recognition rests on the two tags around it.
  EXPECT_EQ(kind("RIFF\0\0\0\0WEBPVP8 "s), "image/webp");
  EXPECT_FALSE(kind("PK\x03\x04 zip archive"s));
  EXPECT_FALSE(kind(""));
}

TEST(ImposeLayoutReport, WarningsInTheirOrder) {
  ImpositionOutcome outcome;
  // An outcome with nothing to report gives an empty list, not an entry that says so.
  EXPECT_TRUE(imposition_warning_text(outcome).empty());
  outcome.source.printable_annotation_pages = {2, 5};
  outcome.source.distrusted_box_pages = {1};
  outcome.source.converted_images = true;
  outcome.layout.warnings = {"outer-clearance"};
  // The source findings come first in a fixed order and the layout's own warnings follow, whatever
  // order the fields were filled in. Pages are listed where a finding belongs to particular pages
  // and stay empty for the converted image.
  const auto warnings = imposition_warning_text(outcome);
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0].code, "annotations-not-placed");
  EXPECT_EQ(warnings[0].pages, (std::vector<std::uint64_t>{2, 5}));
  EXPECT_EQ(warnings[0].severity, "warning");
  EXPECT_EQ(warnings[1].code, "page-box-distrusted");
  EXPECT_EQ(warnings[1].severity, "info");
  EXPECT_EQ(warnings[2].code, "image-converted");
  EXPECT_TRUE(warnings[2].pages.empty());
  EXPECT_EQ(warnings[3].code, "outer-clearance");
}

}  // namespace
}  // namespace tunsel::pdf::impose
