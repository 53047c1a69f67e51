/*
 * Follows an imposition setup from the lists that edit it to the summary and preview drawn from
 * it. The SelectField tests call free functions that take a setup and return labels or a changed
 * setup, with the open list, highlight and scroll kept in a SelectState. The ImpositionCard tests
 * send such choices through a Viewer, where the form's setup, its field texts and the revision
 * counter have to move together. The remaining tests check the summary lines built from a finished
 * plan and the scaling of the sheet thumbnail.
 */
#include <gtest/gtest.h>

#include "support/factory_setup.h"
#include "support/viewer_fixture.h"
#include "tunsel-app/imposition/imposition_summary.h"
#include "tunsel-app/imposition/select_field.h"
#include "tunsel-app/imposition/sheet_preview.h"

namespace tunsel::app {
namespace {

constexpr Language kEn = Language::English;

TEST(SelectField, OptionListsAndCurrentValues) {
  app::Setup setup = default_setup();
  const auto sheets = enum_option_labels(setup, SelectKind::Sheet, kEn);
  ASSERT_EQ(sheets.size(), 27u);
  // The first and last labels fix the order of the list as well as its size; the highlight test
  // below relies on row numbers.
  EXPECT_EQ(sheets.front().label, "SRA3 · 320 × 450");
  EXPECT_EQ(sheets.back().label, "B10 · 31 × 44");
  EXPECT_EQ(enum_option_labels(setup, SelectKind::Layout, kEn).size(), 6u);
  EXPECT_EQ(enum_option_labels(setup, SelectKind::Finishing, kEn).front().code, "AEROCUT_ONLY");
  EXPECT_EQ(select_trigger_text(setup, SelectKind::Finishing, kEn), "AeroCut-only");

  // A code that matches no option makes the trigger show the field's own name instead of an empty
  // text or the raw code.
  setup.layout = "SPIRAL";
  setup.bleed_type = "GLOW";
  EXPECT_EQ(select_trigger_text(setup, SelectKind::Layout, kEn), "Layout");
  EXPECT_EQ(select_trigger_text(setup, SelectKind::BleedSource, kEn), "Bleed");
  // Sizes match in either orientation: 450 × 320 is still found as SRA3, which is listed as 320 ×
  // 450.
  setup.sheet = {450, 320};
  EXPECT_EQ(select_trigger_text(setup, SelectKind::Sheet, kEn), "SRA3");

  // With a factory selection set, the layout list shrinks from six entries to these three, in this
  // order.
  setup.aero_cut = AeroCutSelection{220, 3, false};
  std::vector<std::string> codes;
  for (const auto& option : enum_option_labels(setup, SelectKind::Layout, kEn))
    codes.push_back(option.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"STEP_AND_REPEAT", "N_UP", "CUT_STACK"}));
}

TEST(SelectField, ChoicesChangeTheSetup) {
  // Applies a change to a fresh default setup and returns it, so no case sees the edits of
  // another.
  auto with = [](auto change) {
    app::Setup s = default_setup();
    change(s);
    return s;
  };
  const app::Setup aerocut = default_setup();  // AeroCut-only, step & repeat
  const app::Setup free = with([](app::Setup& s) {
    s.finishing = FinishingMode::Free;
    s.columns = 3;
  });

  // A booklet brings its own geometry: two columns, one row, duplex on and item rotation off. It
  // also moves finishing from AeroCut-only to Free, so one choice changes several fields at once.
  app::Setup booklet = apply_select_choice_to(aerocut, SelectKind::Layout, "BOOKLET");
  EXPECT_EQ(booklet.columns, 2u);
  EXPECT_EQ(booklet.rows, 1u);
  EXPECT_TRUE(booklet.duplex);
  EXPECT_FALSE(booklet.rotate_items);
  EXPECT_EQ(booklet.finishing, FinishingMode::Free);

  // Shuffle likewise switches finishing to Free, and it clears the fixed column count of 4. N_UP,
  // checked next, leaves AeroCut-only in place.
  const app::Setup shuffled = apply_select_choice_to(with([](app::Setup& s) { s.columns = 4; }),
                                                     SelectKind::Layout, "SHUFFLE");
  EXPECT_EQ(shuffled.finishing, FinishingMode::Free);
  EXPECT_FALSE(shuffled.columns.has_value());
  EXPECT_EQ(apply_select_choice_to(aerocut, SelectKind::Layout, "N_UP").finishing,
            FinishingMode::AerocutOnly);
  // With a factory selection present, changing the layout must keep the 3 columns.
  const app::Setup factory = with([](app::Setup& s) {
    s.aero_cut = AeroCutSelection{220, 0, false};
    s.columns = 3;
  });
  EXPECT_EQ(apply_select_choice_to(factory, SelectKind::Layout, "N_UP").columns, 3u);

  // Bleed follows the source; "Included" restores 3 only from 0.
  app::Setup bleed =
      apply_select_choice_to(aerocut, SelectKind::BleedSource, "ONE_POINT_FIVE_MM_SCALE");
  EXPECT_EQ(bleed.bleed, 1.5);
  EXPECT_EQ(apply_select_choice_to(bleed, SelectKind::BleedSource, "BLEED_INCLUDED").bleed, 1.5);
  bleed = apply_select_choice_to(aerocut, SelectKind::BleedSource, "NO_BLEED");
  EXPECT_EQ(bleed.bleed, 0);
  EXPECT_EQ(apply_select_choice_to(bleed, SelectKind::BleedSource, "BLEED_INCLUDED").bleed, 3);
  EXPECT_EQ(apply_select_choice_to(aerocut, SelectKind::BleedSource, "TWO_MM_MIRROR").bleed, 2);

  // Choosing FREE drops the factory selection and the column count of 3 that was set beside it.
  const app::Setup detached = apply_select_choice_to(factory, SelectKind::Finishing, "FREE");
  EXPECT_FALSE(detached.aero_cut.has_value());
  EXPECT_FALSE(detached.columns.has_value());
  // The opposite direction: a booklet does not survive the switch to AeroCut-only, and the layout
  // falls back to step and repeat.
  const app::Setup back = apply_select_choice_to(with([](app::Setup& s) {
                                                   s.finishing = FinishingMode::Free;
                                                   s.layout = "BOOKLET";
                                                 }),
                                                 SelectKind::Finishing, "AEROCUT_ONLY");
  EXPECT_EQ(back.layout, "STEP_AND_REPEAT");
  // A code outside the list leaves the finishing mode as it was.
  EXPECT_EQ(apply_select_choice_to(free, SelectKind::Finishing, "anything").finishing,
            FinishingMode::Free);

  // The old sheet is landscape, yet A4 arrives as 210 × 297: a named size is taken as listed,
  // without inheriting the previous orientation.
  const app::Setup a4 = apply_select_choice_to(with([](app::Setup& s) {
                                                 s.sheet = {500, 300};
                                               }),
                                               SelectKind::Sheet, "A4");
  EXPECT_EQ(a4.sheet, (std::array<double, 2>{210, 297}));
  EXPECT_EQ(apply_select_choice_to(aerocut, SelectKind::Sheet, "Custom").sheet, aerocut.sheet);
}

TEST(SelectField, HighlightOpensClampsAndScrolls) {
  // The same state runs through the whole test, so each step starts from the highlight and scroll
  // left by the one before.
  SelectState state;
  const app::Setup setup = default_setup();  // sheet SRA3 (row 0), finishing AEROCUT_ONLY (row 0)
  const OpenSelect sheet{0, SelectKind::Sheet};
  move_select_highlight(state, sheet, setup, +1);  // a closed list opens, the step is ignored
  ASSERT_EQ(state.open, sheet);
  EXPECT_EQ(state.highlight, 0u);
  // A step above the first row stays on row 0 instead of wrapping to the end.
  move_select_highlight(state, sheet, setup, -1);
  EXPECT_EQ(state.highlight, 0u);
  move_select_highlight(state, sheet, setup, 9);
  EXPECT_EQ(state.highlight, 9u);             // A4
  // Rows are 30 high and 218 of the menu shows them, so the bottom of row 9 at 300 needs a scroll
  // of 300 - 218 = 82.
  EXPECT_EQ(state.scroll, 10 * 30 - 218.0f);  // just enough to show the row
  // The extreme steps would overflow if simply added to the highlight; they must land on the first
  // row and, below, on row 26, the last of 27.
  move_select_highlight(state, sheet, setup, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(state.highlight, 0u);
  EXPECT_EQ(state.scroll, 0);
  move_select_highlight(state, sheet, setup, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(state.highlight, 26u);

  // Opening another list (of the other form) closes this one and starts at its value.
  app::Setup a5 = setup;
  a5.sheet = {148, 210};
  const OpenSelect draft_sheet{1, SelectKind::Sheet};
  const std::uint64_t handle = state.scroll_handle;
  // Confirming a list that is not open just opens it and returns nothing. The second call, with
  // the list open, returns the highlighted code.
  EXPECT_FALSE(select_confirm(state, draft_sheet, a5).has_value());
  EXPECT_EQ(state.open, draft_sheet);
  EXPECT_EQ(state.highlight, 10u);
  // Opening puts the current value at the top, 10 * 30 = 300, unlike a highlight move, which
  // scrolls by the least amount needed.
  EXPECT_EQ(state.scroll, 300);
  // The handle has to change with the list, so the scroll position of the previous one is not
  // carried over.
  EXPECT_NE(state.scroll_handle, handle);
  EXPECT_EQ(select_confirm(state, draft_sheet, a5), "A5");
  select_edge_option(state, draft_sheet, a5, true);
  EXPECT_EQ(select_confirm(state, draft_sheet, a5), "B10");

  // Height is 30 per row plus 2, capped at 220: 7 rows give 212, 8 would give 242 and are cut to
  // 220, and an empty list keeps the 2.
  EXPECT_EQ(select_menu_height(7), 212);
  EXPECT_EQ(select_menu_height(8), 220);
  EXPECT_EQ(select_menu_height(0), 2);
}

TEST(SelectField, MenuPlacement) {
  // Holds the field's box, the window's width and height, the menu's height and the expected menu
  // box.
  struct Case {
    Box field;
    float w, h, m;
    Box menu;
  };
  // The gap to the field is 4 and the margin to the window edge 8. Below: 100 + 30 + 4 = 134.
  // Above: 800 - 4 - 220 = 576. With room on neither side, the menu overlaps the field at 300 - 8
  // - 220 = 72. On the right it is moved to 1200 - 8 - 200 = 992, and a window 190 wide leaves 190
  // - 16 = 174, less than the usual minimum of 180.
  for (const Case& c : {
           Case{{20, 100, 150, 30}, 1200, 900, 212, {20, 134, 180, 212}},   // below, 180 wide
           Case{{20, 800, 300, 30}, 1200, 900, 220, {20, 576, 300, 220}},   // above
           Case{{20, 100, 300, 30}, 1200, 300, 220, {20, 72, 300, 220}},    // pushed up
           Case{{1100, 100, 200, 30}, 1200, 900, 92, {992, 134, 200, 92}},  // pushed left
           Case{{4, 100, 150, 30}, 190, 900, 92, {8, 134, 174, 92}},        // narrow window
       }) {
    EXPECT_EQ(imposition_menu_placement(c.field, c.w, c.h, c.m), c.menu)
        << c.field.x << "," << c.field.y;
  }
}

TEST(ImpositionCard, KeyboardChoicesCommitTheCard) {
  testing::ViewerFixture f;
  Viewer& v = f.viewer;
  const std::uint64_t revision = v.imposition.setup_revision;
  // The list opens on the current value, row 0, and two steps down reach Free. Confirming must
  // store the choice, close the list and raise the revision.
  v.toggle_select_menu(0, SelectKind::Finishing);
  v.move_select_highlight(0, SelectKind::Finishing, 1);
  v.move_select_highlight(0, SelectKind::Finishing, 1);
  v.select_confirm(0, SelectKind::Finishing);
  EXPECT_EQ(v.imposition.card().setup.finishing, FinishingMode::Free);
  EXPECT_FALSE(v.imposition.select.open.has_value());
  EXPECT_GT(v.imposition.setup_revision, revision);

  v.toggle_select_menu(0, SelectKind::Sheet);
  // Nine steps from SRA3 in row 0 lead to A4 in row 9, and the width text has to follow the stored
  // size.
  for (int i = 0; i < 9; ++i) v.move_select_highlight(0, SelectKind::Sheet, 1);
  v.select_confirm(0, SelectKind::Sheet);
  EXPECT_EQ(v.imposition.card().setup.sheet, (std::array<double, 2>{210, 297}));
  EXPECT_EQ(v.imposition.card().fields[0], "210");
  // Turning the sheet swaps the sides, so the width field reads 297 while the trigger still finds
  // A4.
  v.rotate_sheet(0);
  EXPECT_EQ(v.imposition.card().fields[0], "297");
  EXPECT_EQ(select_trigger_text(v.imposition.card().setup, SelectKind::Sheet, kEn), "A4");

  // The draft form never touches the card's preview bookkeeping.
  const std::uint64_t card_revision = v.imposition.setup_revision;
  v.toggle_setup_flag(1, 1);
  EXPECT_TRUE(v.imposition.forms[1].setup.duplex);
  EXPECT_EQ(v.imposition.setup_revision, card_revision);

  // An invalid text stays an error through a switch.
  v.edit_imposition_field(0, 6, "abc");
  v.toggle_setup_flag(0, 0);
  EXPECT_TRUE(v.imposition.card().error.has_value());

  v.toggle_select_menu(0, SelectKind::Layout);
  v.close_cards();
  EXPECT_FALSE(v.imposition.select.open.has_value());
  v.toggle_select_menu(1, SelectKind::Layout);
  v.close_hidden_select_menu(true);  // the browser is closed: its form's list goes
  EXPECT_FALSE(v.imposition.select.open.has_value());
}

TEST(ImpositionCard, DetachKeepsEverythingButTheFactoryJob) {
  testing::ViewerFixture f;
  Viewer& v = f.viewer;
  app::Setup setup = testing::factory_setup(220);
  setup.duplex = true;
  set_field_text(v.imposition.card(), setup);
  v.detach_factory_layout(0);
  // The whole setup is compared with a copy that lacks just the selection, so losing duplex or
  // another field on detaching is caught too.
  app::Setup expected = setup;
  expected.aero_cut.reset();
  EXPECT_EQ(v.imposition.card().setup, expected);
  EXPECT_EQ(v.imposition.imposition_status,
            UiMessage::key("Factory layout detached. This draft uses centered geometry and has "
                           "no machine barcode."));
}

TEST(ImpositionSummary, LinesFollowThePlan) {
  // Without a finishing plan there is nothing to summarize, and the result is an empty list.
  pdf::impose::Layout report;
  EXPECT_TRUE(imposition_summary_lines(report, kEn).empty());
  report.columns = 3;
  report.rows = 8;
  report.bleed_mm = 3;
  pdf::impose::Plan plan;
  plan.capacity = 24;
  // The yield is rounded to one decimal, 87.26 to 87.3, and keeps that decimal for a round value:
  // 90 prints as 90.0.
  plan.utilization_percent = 87.26;
  plan.lane_items = {3, 3, 2};
  plan.blocks.resize(4);
  plan.items_per_block_row = 2;
  plan.cut_mark_enabled = true;
  plan.first_cut_from_mark_mm = 12.7;
  // Equal to the layout's bleed of 3 on both axes, this adds no line. Once one axis drops to 1.5
  // further down, the bleed line appears, and the cut-mark line goes when the mark is disabled.
  plan.minimum_bleed_between_items_mm = {3, 3};
  report.finishing = plan;
  EXPECT_EQ(
      imposition_summary_lines(report, kEn),
      (std::vector<std::string>{"24 per sheet · 3 × 8 · 87.3% trim-area yield",
                                "3 lanes · 4 blocks · groups 3 / 3 / 2 × 2",
                                "No extra guillotine cuts.", "Cut-mark Position (G): 12.70 mm"}));
  report.finishing->utilization_percent = 90;
  report.finishing->extra_cut_positions = 2;
  report.finishing->cut_mark_enabled = false;
  report.finishing->minimum_bleed_between_items_mm = {1.5, 3};
  EXPECT_EQ(imposition_summary_lines(report, kEn),
            (std::vector<std::string>{"24 per sheet · 3 × 8 · 90.0% trim-area yield",
                                      "3 lanes · 4 blocks · groups 3 / 3 / 2 × 2",
                                      "2 extra guillotine cut positions.",
                                      "Bleed between items: 1.5 × 3 mm."}));
}

}  // namespace
}  // namespace tunsel::app

namespace tunsel::app {
namespace {

TEST(SheetPreview, ScalesTheSheetAndKeepsTinySlotsVisible) {
  // The smaller ratio decides the scale: 38 / 320 = 0.11875 against 54 / 450 = 0.12, so the height
  // is 450 * 0.11875 = 53.4375.
  const SheetPreviewShape thumb = sheet_preview_shape(default_setup(), 38, 54);
  EXPECT_FLOAT_EQ(thumb.width, 38);
  EXPECT_FLOAT_EQ(thumb.height, 53.4375f);
  ASSERT_TRUE(thumb.planned);
  EXPECT_FALSE(thumb.slots.empty());
  EXPECT_FALSE(thumb.blocks.empty());  // AeroCut-only has blocks

  app::Setup free = default_setup();
  free.finishing = FinishingMode::Free;
  free.item = {10, 10};
  free.bleed = 0;
  free.gutter = {0, 0};
  free.crop_marks = false;
  const SheetPreviewShape tiny = sheet_preview_shape(free, 10, 15);  // 0.3125 px per item
  ASSERT_TRUE(tiny.planned);
  EXPECT_TRUE(tiny.blocks.empty());
  // The scaled width of 0.3125 is raised to 1 so that the slot can still be seen.
  EXPECT_EQ(tiny.slots.front().width, 1);

  app::Setup impossible = default_setup();
  // An item larger than the sheet cannot be planned, but the outline is still sized: 180 / 320 =
  // 0.5625, and 450 * 0.5625 = 253.125.
  impossible.item = {900, 900};
  const SheetPreviewShape empty = sheet_preview_shape(impossible, 180, 270);
  EXPECT_FALSE(empty.planned);
  EXPECT_TRUE(empty.slots.empty());
  EXPECT_FLOAT_EQ(empty.width, 180);
  EXPECT_FLOAT_EQ(empty.height, 253.125f);
}

}  // namespace
}  // namespace tunsel::app
