// Reading imposition request texts: wrapped and bare forms, defaults, and the refusals with
// their reader messages.
#include <string>

#include <gtest/gtest.h>

#include "tunsel-pdf/impose/job.h"

namespace tunsel::pdf::impose {
namespace {

// Refusals begin with this text, followed by the reader's message and the place in the text.
constexpr std::string_view kPrefix = "Failed to parse imposition request JSON: ";

// Checks the values of a request in which nothing was set. The signature matches the check column
// of AcceptedForms, where this function serves as a row's check. Counts of 0 and empty gutter
// texts are kept as they are; fit_free_grid later reads them as one column and one zero gutter.
void expect_defaults(const ImpositionDataInput& r) {
  EXPECT_FALSE(r.finishing);
  EXPECT_FALSE(r.aero_cut);
  EXPECT_EQ(r.custom_sheet_size_width, 0);
  EXPECT_EQ(r.custom_sheet_size_height, 0);
  EXPECT_EQ(r.custom_item_size_width, 0);
  EXPECT_EQ(r.custom_item_size_height, 0);
  EXPECT_EQ(r.num_items_horizontal, 0u);
  EXPECT_EQ(r.num_items_vertical, 0u);
  EXPECT_EQ(r.spacing_horizontal, "");
  EXPECT_EQ(r.spacing_vertical, "");
  EXPECT_EQ(r.bleed, 0);
  EXPECT_EQ(r.bleed_type, BleedType::BleedIncluded);
  EXPECT_EQ(r.source_sizing, SourceSizing::PreserveOriginalSize);
  EXPECT_EQ(r.source_scale_axis, SourceScaleAxis::Auto);
  EXPECT_FALSE(r.crop_marks);
  EXPECT_EQ(r.layout, LayoutMode::StepAndRepeat);
  EXPECT_FALSE(r.cut_stack_options);
  EXPECT_FALSE(r.page_pattern);
  EXPECT_FALSE(r.source_page_count);
  EXPECT_TRUE(r.manual_page_assignments.empty());
  EXPECT_FALSE(r.pages_per_signature);
  EXPECT_FALSE(r.binding_edge);
  EXPECT_FALSE(r.duplex_mode);
  EXPECT_FALSE(r.back_page_rotation);
  // The flags share one check, so a failure here does not say which of them was set.
  for (bool flag : {r.front_back_alignment, r.mirror_back, r.automatic_sheet_orientation,
                    r.automatic_item_orientation, r.automatic_number_of_horizontal_items,
                    r.automatic_number_of_vertical_items, r.automatic_spacing_horizontal,
                    r.automatic_spacing_vertical}) {
    EXPECT_FALSE(flag);
  }
}

TEST(ImposeRequest, EmptyObjectBareAndWrappedGiveEveryDefault) {
  // An empty envelope and an empty bare object must read alike, and whitespace around and inside
  // the text is ignored.
  for (const char* text : {"{}", "{\"data\": {}}", " \n{ \"data\" : { } }\n\t"}) {
    SCOPED_TRACE(text);
    auto request = parse_imposition_request(text);
    ASSERT_TRUE(request) << request.error();
    expect_defaults(*request);
  }
}

// Texts that read, with a check of what they read as.
TEST(ImposeRequest, AcceptedForms) {
  struct Case {
    const char* text;
    // The checks return void because a fatal gtest assertion needs that. It leaves only the check
    // it stands in, so the loop goes on with the next row.
    void (*check)(const ImpositionDataInput&);
  };
  // Sizes take whole, decimal and exponent forms alike, while counts refuse 3.0, as the next test
  // shows. A named value may also be written as an object with the name as its key and null as its
  // content.
  const Case cases[] = {
      {R"({"layout": "BOOKLET"})",
       [](const ImpositionDataInput& r) { EXPECT_EQ(r.layout, LayoutMode::Booklet); }},
      {R"({"customSheetSizeWidth": 320})",
       [](const ImpositionDataInput& r) { EXPECT_EQ(r.custom_sheet_size_width, 320.0); }},
      {R"({"customSheetSizeWidth": 320.0})",
       [](const ImpositionDataInput& r) { EXPECT_EQ(r.custom_sheet_size_width, 320.0); }},
      {R"({"customSheetSizeWidth": 3.2e2})",
       [](const ImpositionDataInput& r) { EXPECT_EQ(r.custom_sheet_size_width, 320.0); }},
      {R"({"spacingHorizontal": "5"})",
       [](const ImpositionDataInput& r) { EXPECT_EQ(r.spacing_horizontal, "5"); }},
      {R"({"bleedType": {"NO_BLEED": null}})",
       [](const ImpositionDataInput& r) { EXPECT_EQ(r.bleed_type, BleedType::NoBleed); }},
      {R"({"finishing": {"mode": "AEROCUT_ONLY"}})",
       [](const ImpositionDataInput& r) {
         ASSERT_TRUE(r.finishing);
         EXPECT_EQ(r.finishing->mode, Mode::AerocutOnly);
         // Rotation and the cut mark are on unless the request turns them off, and the two
         // measures stay unset instead of becoming 0.
         EXPECT_TRUE(r.finishing->allow_rotation);
         EXPECT_TRUE(r.finishing->cut_mark);
         EXPECT_FALSE(r.finishing->crosscut_gap_mm);
         EXPECT_FALSE(r.finishing->cut_mark_position_mm);
       }},
      {R"({"finishing": null})", [](const ImpositionDataInput& r) { EXPECT_FALSE(r.finishing); }},
      {R"({"finishing": ["AEROCUT_GUILLOTINE", false, 4]})",
       [](const ImpositionDataInput& r) {
         // The array form assigns by position: mode, rotation, crosscut gap. Elements missing at
         // the end take their defaults, so the order of the fields is part of the format.
         ASSERT_TRUE(r.finishing);
         EXPECT_EQ(r.finishing->mode, Mode::AerocutGuillotine);
         EXPECT_FALSE(r.finishing->allow_rotation);
         EXPECT_EQ(r.finishing->crosscut_gap_mm, 4.0);
         EXPECT_TRUE(r.finishing->cut_mark);
       }},
      {R"({"aeroCut": {"job": 220}})",
       [](const ImpositionDataInput& r) {
         ASSERT_TRUE(r.aero_cut);
         EXPECT_EQ(r.aero_cut->job, 220);
         // Without a machine the selection holds 0, which differs from an unset selection.
         EXPECT_EQ(r.aero_cut->machine, 0);
         EXPECT_FALSE(r.aero_cut->rotate_artwork);
       }},
      {R"({"cutStackOptions": {"finisher": "AUTOMATIC_CUTTER", "other": [1, {"x": 2}]}})",
       [](const ImpositionDataInput& r) {
         ASSERT_TRUE(r.cut_stack_options);
         // Unknown keys are skipped here, whatever they hold. In finishing and aeroCut they are
         // refused.
         EXPECT_EQ(r.cut_stack_options->finisher, Finisher::AutomaticCutter);
       }},
      {R"({"manualPageAssignments": [{"sheetIndex": 1, "slotIndex": 2, "pageIndex": 3,
           "note": "x"}, [4, 5, 6]]})",
       [](const ImpositionDataInput& r) {
         // An assignment may be an object, which tolerates an extra key, or an array in the order
         // sheet, slot, page. That array must be complete: two elements are refused in the next
         // test.
         ASSERT_EQ(r.manual_page_assignments.size(), 2u);
         EXPECT_EQ(r.manual_page_assignments[0].slot_index, 2u);
         EXPECT_EQ(r.manual_page_assignments[1].page_index, 6u);
       }},
      // Unlisted keys of the request are skipped whatever they hold, and may repeat.
      {R"({"comment": {"deep": [[[{}]]]}, "comment": 1, "bleed": 2})",
       [](const ImpositionDataInput& r) { EXPECT_EQ(r.bleed, 2.0); }},
      // An envelope whose "data" holds a refused value is read again as a bare request, which
      // skips "data": every value is at its default.
      {R"({"data": {"layout": "POSTER"}})", expect_defaults},
      {R"({"pagePattern": "anything", "duplexMode": "", "sourcePageCount": null})",
       [](const ImpositionDataInput& r) {
         // The reader keeps any pattern text; build_imposition_job is what refuses unknown names.
         // An empty duplex mode stays a set, empty text, while a null page count reads as absent.
         EXPECT_EQ(r.page_pattern, "anything");
         EXPECT_EQ(r.duplex_mode, "");
         EXPECT_FALSE(r.source_page_count);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = parse_imposition_request(c.text);
    ASSERT_TRUE(request) << request.error();
    c.check(*request);
  }
}

TEST(ImposeRequest, RefusedTextsNameTheFaultAndItsPlace) {
  struct Case {
    const char* text;
    const char* message;  // after the common prefix
  };
  // Messages are compared whole, so wording and position are both fixed. Columns count from 1 and
  // point at the last character read: in the first row the value 3.0 fills columns 24 to 26. A
  // repeated key is reported at the end of its second name, before its value is read. The limits
  // follow the field widths: 70000 exceeds the 65535 of a job number and 256 the 255 of a machine.
  // "[1]" is taken as a request in array form, so its 1 lands in finishing, the first field.
  const Case cases[] = {
      {R"({"numItemsHorizontal": 3.0})",
       "invalid type: floating point `3.0`, expected u64 at line 1 column 26"},
      {R"({"numItemsHorizontal": -1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {R"({"numItemsHorizontal": "3"})",
       "invalid type: string \"3\", expected u64 at line 1 column 26"},
      {R"({"spacingHorizontal": 5})",
       "invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"bleed": 1, "bleed": 2})", "duplicate field `bleed` at line 1 column 20"},
      {R"({"bleedType": "no_bleed"})",
       "unknown variant `no_bleed`, expected one of `NO_BLEED`, `BLEED_INCLUDED`, "
       "`ONE_POINT_FIVE_MM_SCALE`, `TWO_MM_MIRROR`, `DIFFERENTIAL_DIFFUSION`, "
       "`CONTENT_AWARE_FAST` at line 1 column 24"},
      {R"({"finishing": {}})", "missing field `mode` at line 1 column 16"},
      {R"({"finishing": {"mode": "FREE", "gap": 1}})",
       "unknown field `gap`, expected one of `mode`, `allowRotation`, `crosscutGapMm`, "
       "`cutMark`, `cutMarkPositionMm` at line 1 column 36"},
      {R"({"aeroCut": {"job": 220, "speed": 1}})",
       "unknown field `speed`, expected one of `job`, `machine`, `rotateArtwork` at line 1 "
       "column 32"},
      {R"({"aeroCut": {"job": 70000}})",
       "invalid value: integer `70000`, expected u16 at line 1 column 25"},
      {R"({"aeroCut": {"job": 220, "machine": 256}})",
       "invalid value: integer `256`, expected u8 at line 1 column 39"},
      {R"({"cutStackOptions": {}})", "missing field `finisher` at line 1 column 22"},
      {R"({"manualPageAssignments": null})",
       "invalid type: null, expected a sequence at line 1 column 30"},
      {R"({"manualPageAssignments": [[1, 2]]})",
       "invalid length 2, expected struct ManualPageAssignment with 3 elements at line 1 "
       "column 33"},
      {R"({"cropMarks": null})", "invalid type: null, expected a boolean at line 1 column 18"},
      {R"({"layout": "BOOKLET"} x)", "trailing characters at line 1 column 23"},
      {R"({"layout": "BOOKLET",})", "trailing comma at line 1 column 22"},
      {"[1]", "invalid type: integer `1`, expected struct Options at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = parse_imposition_request(c.text);
    // The message is read only once the request is known to be refused.
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error(), std::string(kPrefix) + c.message);
  }
}

}  // namespace
}  // namespace tunsel::pdf::impose
