/*
 * Checks the printed guide for an AeroCut job that is finished on a guillotine: its wording, its
 * spread over PDF pages and the error for a layout without a finishing plan. One helper builds a
 * fixed layout in which only the number of crosscuts varies. The tests read the lines directly, or
 * open the finished PDF and compare its page count with the number of lines.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/impose/cut_guide.h"

namespace tunsel::pdf::impose {
namespace {

Layout guillotine_layout(std::size_t crosscuts) {
  Layout layout;
  layout.item_mm = {90, 50};
  layout.columns = 3;
  layout.rows = 8;
  layout.bleed_mm = 2;
  Plan plan;
  plan.mode = Mode::AerocutGuillotine;
  plan.sheet_mm = {320, 450};
  plan.capacity = 24;
  plan.filled_per_physical_sheet = {24, 3};
  plan.total_pieces = 27;
  plan.slitter_trims_mm = {{5, 95}, {102, 192}};
  plan.lane_items = {1, 1};
  // Crosscuts lie at 10, 20, 30 mm and so on. Fifteen of them fill two lines of seven and leave
  // 150.00 alone on a third, the last "continued" line.
  for (std::size_t i = 0; i < crosscuts; ++i) plan.crosscuts_mm.push_back(10.0 * (i + 1));
  plan.cut_mark_enabled = false;
  // The empty list is printed as "X: no cuts." and the second list comes out from the largest to
  // the smallest.
  plan.guillotine = {GuillotineCuts{90, 100, 1, 2, {}, {40, 43, 80, 83}}};
  layout.finishing = plan;
  return layout;
}

TEST(CutGuide, WritesTheInstructionLinesOfThePlan) {
  const Layout layout = guillotine_layout(15);
  const auto lines = cut_guide_lines(layout, *layout.finishing);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_EQ(lines.front(), "AEROCUT X CUT GUIDE - AeroCut + guillotine");
  EXPECT_TRUE(
      has("2 physical sheet(s), 27 occupied pieces. Capacity includes blank last-sheet "
          "slots."));
  // Lanes are numbered from 1, and the width is 192 - 102 = 90.
  EXPECT_TRUE(has("Lane 2: left 102.00, right 192.00, width 90.00; 1 item column(s)."));
  EXPECT_TRUE(has("Crosscut positions: 10.00, 20.00, 30.00, 40.00, 50.00, 60.00, 70.00"));
  EXPECT_TRUE(has("Crosscut positions (continued): 150.00"));
  EXPECT_TRUE(has("Sensor mark: off. Disable cut-mark registration on the cutter."));
  EXPECT_TRUE(has("  X: no cuts."));
  EXPECT_TRUE(has("  Y: 83.00, 80.00, 43.00, 40.00"));
  EXPECT_TRUE(has("Simple cut marks: off. These are visual guides for manual cutting."));
  EXPECT_EQ(lines.back(), "Confirm settings and a physical cut proof before a production run.");
}

TEST(CutGuide, PutsFiftyThreeLinesOnEachA4Page) {
  const Layout layout = guillotine_layout(7 * 40);  // 40 crosscut lines more
  const std::size_t lines = cut_guide_lines(layout, *layout.finishing).size();
  auto guide = build_cut_guide(layout);
  ASSERT_TRUE(guide);
  auto doc = platform::pdf::EditDocument::open_bytes(
      std::make_shared<const std::vector<std::uint8_t>>(*guide));
  ASSERT_TRUE(doc);
  const auto pages = doc->page_ids();
  // The division rounds up: 53 lines need one page and 54 need two. One more page is expected on
  // top of those.
  EXPECT_EQ(pages.size(), 1 + (lines + 52) / 53);
  EXPECT_EQ(doc->catalog().get("Pages").get("Count").as_int(), static_cast<long>(pages.size()));
}

TEST(CutGuide, NeedsAFinishingPlanAndEscapesText) {
  auto none = build_cut_guide(Layout{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "no-finishing-guide");
  // The backslash has to be doubled first. Done last, it would also double the backslashes just
  // put in front of the parentheses.
  EXPECT_EQ(
      replace_char(replace_char(replace_char("a(b)\\c", '\\', "\\\\"), '(', "\\("), ')', "\\)"),
      "a\\(b\\)\\\\c");
}

}  // namespace
}  // namespace tunsel::pdf::impose
