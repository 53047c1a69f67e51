// Reading sticker request texts.
#include <string>

#include <gtest/gtest.h>

#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::pdf::impose {
namespace {

// Begins every parse error; the refusal cases below give only what follows it.
constexpr std::string_view kPrefix = "Failed to parse sticker imposition request JSON: ";

// An item with none of its optional fields, used to check their defaults. One length is written as
// 50 and the other as 50.0, because lengths accept both forms, unlike the whole-number fields.
const char* const kItem = R"({"cutOffsetMm": 1, "cutShape": "circle", "filename": "a.pdf",
  "heightMm": 50, "id": "a", "pageNumber": 1, "quantity": 10, "sourceFileIndex": 0,
  "widthMm": 50.0})";

TEST(ImposeStickerRequest, EmptyRequestsGiveTheDefaultSettings) {
  // An empty request, an empty one wrapped in "data" and an empty settings object must all read
  // alike.
  for (const char* text : {"{}", R"({"data": {}})", R"({"settings": {}})"}) {
    SCOPED_TRACE(text);
    auto request = parse_sticker_request(text);
    // Stops the test before the result is read when parsing failed; the error text then says why.
    ASSERT_TRUE(request) << request.error();
    EXPECT_TRUE(request->assets.empty());
    EXPECT_TRUE(request->source_assets.empty());
    EXPECT_TRUE(request->items.empty());
    const StickerSettings& s = request->settings;
    // These values come from the parser itself; the packing's own normalisation has not run yet.
    EXPECT_EQ(s.media_width_mm, 1000);
    EXPECT_EQ(s.packing_mode, PackingMode::SingleCutRows);
    EXPECT_TRUE(s.allow_long_sheets);
    EXPECT_TRUE(s.fill_rows);
    EXPECT_EQ(s.group_max_distinct_items, 8u);
    EXPECT_FALSE(s.opos_marks_enabled);
    EXPECT_FALSE(s.manual_cut_marks_enabled);
    EXPECT_EQ(s.manual_cut_mark_length_mm, 5);
    EXPECT_EQ(s.min_spacing_mm, 4);
    EXPECT_EQ(s.opos_mark_spacing_mm, 400);
    EXPECT_EQ(s.preview_margin_mm, 20);
    EXPECT_EQ(s.sheet_gap_mm, 8);
  }
}

TEST(ImposeStickerRequest, ItemDefaultsAndForms) {
  auto request = parse_sticker_request(std::string(R"({"items": [)") + kItem + "]}");
  ASSERT_TRUE(request) << request.error();
  ASSERT_EQ(request->items.size(), 1u);
  // Refers into the first request, so it must not be used once request is assigned again below.
  // The later checks go through request->items[0] for that reason.
  const StickerItem& item = request->items[0];
  EXPECT_EQ(item.width_mm, 50);
  EXPECT_EQ(item.cut_shape, CutShape::Circle);
  EXPECT_EQ(item.bleed_mm, 0);
  EXPECT_EQ(item.bleed_fill_mode, BleedFillMode::Mirror);
  EXPECT_FALSE(item.mirror_bleed_enabled);
  EXPECT_TRUE(item.selected_pdf_cut_line_ids.empty());
  EXPECT_FALSE(item.source_crop_bounds_mm);
  EXPECT_EQ(item.source_trim_mode, SourceTrimMode::Smart);

  // The wrapped form, with settings that name only the packing mode. Crop bounds may be given as
  // an array, and null for an optional length counts as not given.
  request = parse_sticker_request(R"({"data": {"settings": {"packingMode": "grouped_parts"},
      "items": [{"cutOffsetMm": 0, "cutShape": "die_cut", "filename": "b", "heightMm": 1,
      "id": "b", "pageNumber": 2, "quantity": 1, "sourceFileIndex": 1, "widthMm": 1,
      "sourceCropBoundsMm": [1, 2, 3, 4], "sourceWidthMm": null,
      "selectedPdfCutLineIds": ["p1", "p2"]}],
      "sourceAssets": [{"sourceFileIndex": 1, "filename": "b", "contentType": "application/pdf",
      "dataUrl": "data:,"}]}})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->settings.packing_mode, PackingMode::GroupedParts);
  // A field left out of a settings object that is present still gets its default.
  EXPECT_EQ(request->settings.media_width_mm, 1000);
  ASSERT_TRUE(request->items[0].source_crop_bounds_mm);
  // The array is read as height, width, x, y, so its first number is the height and its last is y.
  EXPECT_EQ(request->items[0].source_crop_bounds_mm->height_mm, 1);
  EXPECT_EQ(request->items[0].source_crop_bounds_mm->y_mm, 4);
  EXPECT_FALSE(request->items[0].source_width_mm);
  EXPECT_EQ(request->items[0].selected_pdf_cut_line_ids.size(), 2u);
  EXPECT_EQ(request->source_assets[0].content_type, "application/pdf");
}

TEST(ImposeStickerRequest, Refusals) {
  struct Case {
    const char* text;
    const char* message;  // after the prefix, before the position
  };
  // Reading stops at the first fault. An item with only a cut shape reports the first field it
  // lacks, while an unknown shape is refused before any missing field is noticed. Null does not
  // stand for an absent object or list, a whole number written as 2.0 is no u64, and a repeated
  // key is refused instead of the last one winning.
  const Case cases[] = {
      {R"({"items": [{"cutShape": "circle"}]})", "missing field `cutOffsetMm`"},
      {R"({"items": [{"cutOffsetMm": 1, "cutShape": "star"}]})",
       "unknown variant `star`, expected one of `circle`, `die_cut`, `ready_sheet`, `rectangle`"},
      {R"({"settings": {"packingMode": "GROUPED_PARTS"}})",
       "unknown variant `GROUPED_PARTS`, expected `grouped_parts` or `single_cut_rows`"},
      {R"({"settings": null})", "invalid type: null, expected struct StickerSettings"},
      {R"({"items": null})", "invalid type: null, expected a sequence"},
      {R"({"sourceAssets": [{"sourceFileIndex": 0, "filename": "a", "dataUrl": "x"}]})",
       "missing field `contentType`"},
      {R"({"items": [{"quantity": 2.0}]})", "invalid type: floating point `2.0`, expected u64"},
      {R"({"items": [{"id": "a", "id": "b"}]})", "duplicate field `id`"},
      {R"({"items": [{"sourceCropBoundsMm": {"heightMm": 1}}]})", "missing field `widthMm`"},
      // A refused value inside "data" is reported, not read away as an empty bare request.
      {R"({"data": {"items": [{"cutShape": "star"}]}})",
       "unknown variant `star`, expected one of `circle`, `die_cut`, `ready_sheet`, `rectangle`"},
      {R"({"data": null, "items": []})", "invalid type: null, expected struct StickerRequest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = parse_sticker_request(c.text);
    ASSERT_FALSE(request);
    // Ending the expected text with " at line " ensures that nothing follows the message except
    // the position, whose numbers are left unchecked.
    const std::string expected = std::string(kPrefix) + c.message + " at line ";
    // Compares only the leading part. An error shorter than expected gives a shorter piece and
    // fails plainly.
    EXPECT_EQ(request.error().substr(0, expected.size()), expected) << request.error();
  }
}

}  // namespace
}  // namespace tunsel::pdf::impose
