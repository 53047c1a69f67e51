// Slot grid, page assignment by layout mode, duplex and manual assignment, item clip and
// source scaling.
#include <gtest/gtest.h>

#include "tunsel-pdf/impose/slots.h"

namespace tunsel::pdf::impose {
namespace {

constexpr auto E = std::nullopt;  // a blank slot
using Sides = std::vector<SheetSide>;

// Builds a grid of 100 × 50 pt items without gaps. A row of n slots has n - 1 spacings, so tests
// that set their own must keep to that length.
ImpositionJob grid_job(LayoutMode layout, std::uint64_t columns, std::uint64_t rows) {
  ImpositionJob job;
  job.layout = layout;
  job.columns = columns;
  job.rows = rows;
  job.item_width_pt = 100;
  job.item_height_pt = 50;
  // The test for zero keeps columns - 1 from wrapping around to a huge unsigned length.
  job.column_spacings_mm.assign(columns > 0 ? columns - 1 : 0, 0.0);
  job.row_spacings_mm.assign(rows > 0 ? rows - 1 : 0, 0.0);
  return job;
}

Sides assign(const ImpositionJob& job, std::uint64_t pages) {
  auto sides = assign_pages_by_pattern(job, pages);
  EXPECT_TRUE(sides) << sides.error();
  // A failed assignment becomes an empty list, so the caller's comparison is still made without
  // reading a value that is not there.
  return sides ? *sides : Sides{};
}

// Slots are numbered up a column before moving right, so with two rows the index is column × 2 +
// row. Slot 1 is therefore above slot 0, and slot 2 starts the second column.
TEST(ImposeSlots, ColumnMajorFromTheBottomLeft) {
  ImpositionJob job = grid_job(LayoutMode::NUp, 3, 2);
  job.column_spacings_mm = {10, 20};
  job.row_spacings_mm = {5};
  const auto slots = grid_slots(job);
  ASSERT_EQ(slots.size(), 6u);
  EXPECT_EQ(slots[1].column, 0u);
  EXPECT_EQ(slots[1].row, 1u);
  EXPECT_DOUBLE_EQ(slots[1].y_pt, 50 + 5 * kImposePointsPerMm);
  EXPECT_EQ(slots[2].column, 1u);
  EXPECT_EQ(slots[2].row, 0u);
  EXPECT_DOUBLE_EQ(slots[2].x_pt, 100 + 10 * kImposePointsPerMm);
  // Slot 4 is in the third column: two items of 100 pt and both gaps, 10 + 20 mm, lie to its left.
  EXPECT_DOUBLE_EQ(slots[4].x_pt, 200 + 30 * kImposePointsPerMm);
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].index, i);
}

// Each inner list is one sheet side in slot order, holding zero-based page indexes. In a 2 × 2
// grid that order is bottom left, top left, bottom right, top right. With no pages the layouts
// differ: n-up and shuffle give one blank side, a booklet two, and step and repeat none.
TEST(ImposeSlots, LayoutTables) {
  struct Case {
    const char* name;
    ImpositionJob job;
    std::uint64_t pages;
    Sides expected;
  };
  // Takes the job by value and returns the changed copy, so a variation can be written inside the
  // table's initializer.
  auto with = [](ImpositionJob job, auto change) {
    change(job);
    return job;
  };
  // A booklet of 5 pages is padded to 8, and the blanks fall where pages 5 to 7 would be: {7, 0}
  // becomes {E, 0}. With 4 pages per signature, pages 0 to 3 and 4 to 7 are folded separately. In
  // the guillotine case a pile runs through the sheets: the top left slot holds 0 then 1, the one
  // below it 2 then 3. The automatic cutter finishes a column on one sheet first, so the left
  // column holds 0 and 1, then 2 and 3 on the next sheet.
  const Case cases[] = {
      {"n-up, 7 pages on 6 slots",
       grid_job(LayoutMode::NUp, 3, 2),
       7,
       {{0, 1, 2, 3, 4, 5}, {6, E, E, E, E, E}}},
      {"n-up duplex, already even",
       with(grid_job(LayoutMode::NUp, 3, 2), [](auto& j) { j.duplex_mode = "DUPLEX_LONG_EDGE"; }),
       7,
       {{0, 1, 2, 3, 4, 5}, {6, E, E, E, E, E}}},
      {"n-up, no pages", grid_job(LayoutMode::NUp, 2, 1), 0, {{E, E}}},
      {"alternating pairs",
       with(grid_job(LayoutMode::NUp, 2, 2),
            [](auto& j) {
              // Consecutive pages share a slot on front and back, filled from the top row: 0 and 1
              // top left, 2 and 3 top right. Page 4 goes bottom left and has a blank behind it.
              j.duplex_mode = "DUPLEX_SHORT_EDGE";
              j.page_pattern = "ALTERNATING_PAIRS";
            }),
       5,
       {{4, 0, E, 2}, {E, 1, E, 3}}},
      {"alternating pairs need duplex",
       with(grid_job(LayoutMode::NUp, 2, 2),
            [](auto& j) {
              // Without a back side there is nothing to pair, so the pattern has no effect and the
              // pages follow plain slot order.
              j.duplex_mode = "SIMPLEX";
              j.page_pattern = "ALTERNATING_PAIRS";
            }),
       5,
       {{0, 1, 2, 3}, {4, E, E, E}}},
      {"step and repeat duplex",
       with(grid_job(LayoutMode::StepAndRepeat, 2, 1),
            [](auto& j) { j.duplex_mode = "DUPLEX_LONG_EDGE"; }),
       3,
       {{0, 0}, {1, 1}, {2, 2}, {E, E}}},
      {"step and repeat, no pages", grid_job(LayoutMode::StepAndRepeat, 2, 1), 0, {}},
      {"booklet of 5 pages",
       grid_job(LayoutMode::Booklet, 2, 1),
       5,
       {{E, 0}, {1, E}, {E, 2}, {3, 4}}},
      {"booklet bound on the right",
       with(grid_job(LayoutMode::Booklet, 2, 1), [](auto& j) { j.binding_edge = "RIGHT"; }),
       5,
       {{0, E}, {E, 1}, {2, E}, {4, 3}}},
      {"booklet bound at the bottom keeps the order",
       with(grid_job(LayoutMode::Booklet, 1, 2), [](auto& j) { j.binding_edge = "BOTTOM"; }),
       5,
       {{E, 0}, {1, E}, {E, 2}, {3, 4}}},
      {"booklet of 8 pages",
       grid_job(LayoutMode::Booklet, 2, 1),
       8,
       {{7, 0}, {1, 6}, {5, 2}, {3, 4}}},
      {"booklet, 2 pages per signature count as 4",
       with(grid_job(LayoutMode::Booklet, 2, 1), [](auto& j) { j.pages_per_signature = 2; }),
       8,
       {{3, 0}, {1, 2}, {7, 4}, {5, 6}}},
      {"booklet, no pages", grid_job(LayoutMode::Booklet, 2, 1), 0, {{E, E}, {E, E}}},
      {"cut stack without finisher",
       grid_job(LayoutMode::CutStack, 2, 2),
       5,
       {{0, 1, 2, 3}, {4, E, E, E}}},
      {"cut stack, guillotine",
       with(grid_job(LayoutMode::CutStack, 2, 2),
            [](auto& j) { j.finisher = Finisher::Guillotine; }),
       8,
       {{2, 0, 6, 4}, {3, 1, 7, 5}}},
      {"cut stack, automatic cutter",
       with(grid_job(LayoutMode::CutStack, 2, 2),
            [](auto& j) { j.finisher = Finisher::AutomaticCutter; }),
       8,
       {{1, 0, 5, 4}, {3, 2, 7, 6}}},
      {"shuffle", grid_job(LayoutMode::Shuffle, 2, 2), 4, {{0, 3, 1, 2}}},
      {"shuffle, no pages", grid_job(LayoutMode::Shuffle, 2, 2), 0, {{E, E, E, E}}},
      {"dutch cut", grid_job(LayoutMode::DutchCut, 3, 2), 6, {{0, 5, 1, 4, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assign(c.job, c.pages), c.expected);
  }
}

TEST(ImposeSlots, ManualAssignments) {
  ImpositionJob job = grid_job(LayoutMode::NUp, 2, 1);
  // An entry is sheet, slot, page, laid over the normal n-up result {0, 1}, {2, E}. The first puts
  // page 0 in the blank slot, the second replaces page 0 on the first sheet with page 2.
  job.manual_page_assignments = {{1, 1, 0}, {0, 0, 2}};
  EXPECT_EQ(assign(job, 3), (Sides{{2, 1}, {2, 0}}));  // pages may repeat

  struct Case {
    std::vector<ManualPageAssignment> list;
    LayoutMode layout;
    const char* message;
  };
  // Three pages on two slots give sheets 0 and 1, slots 0 and 1 and pages 0 to 2, so the
  // single-entry range cases use the first index past the end.
  const Case cases[] = {
      {{{0, 0, 0}},
       LayoutMode::StepAndRepeat,
       "manualPageAssignments are supported only for N_UP and CUT_STACK layouts"},
      {{{2, 0, 0}}, LayoutMode::NUp, "manualPageAssignments sheetIndex 2 is out of range"},
      {{{0, 2, 0}}, LayoutMode::CutStack, "manualPageAssignments slotIndex 2 is out of range"},
      {{{0, 0, 3}}, LayoutMode::NUp, "manualPageAssignments pageIndex 3 is out of range"},
      {{{0, 1, 0}, {0, 1, 2}},
       LayoutMode::NUp,
       "manualPageAssignments contains duplicate target (0, 1)"},
      // The first failing assignment decides, and nothing is applied.
      {{{0, 0, 9}, {5, 0, 0}},
       LayoutMode::NUp,
       "manualPageAssignments pageIndex 9 is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ImpositionJob bad = grid_job(c.layout, 2, 1);
    bad.manual_page_assignments = c.list;
    auto sides = assign_pages_by_pattern(bad, 3);
    ASSERT_FALSE(sides);
    EXPECT_EQ(sides.error(), c.message);
  }
}

TEST(ImposeSlots, HugeCountsAreRefusedBeforeBuilding) {
  ImpositionJob job = grid_job(LayoutMode::Booklet, 2, 1);
  // The largest 64-bit value: adding to it wraps around to a small number that would slip under a
  // limit.
  job.pages_per_signature = ~std::uint64_t{0};
  EXPECT_EQ(assign_pages_by_pattern(job, 4).error(), "IMPOSITION_TOO_MANY_SHEETS");
  // This one does not overflow, but at two pages a side one signature would still take 2^29 sides.
  job.pages_per_signature = 1u << 30;
  EXPECT_EQ(assign_pages_by_pattern(job, 4).error(), "IMPOSITION_TOO_MANY_SHEETS");
  // Each page gets a side of its own with 100 slots. 20000 pages would need two million slot
  // entries, while 9999 pages need 999,900 and are accepted.
  job = grid_job(LayoutMode::StepAndRepeat, 10, 10);
  EXPECT_EQ(assign_pages_by_pattern(job, 20000).error(), "IMPOSITION_TOO_MANY_SHEETS");
  EXPECT_TRUE(assign_pages_by_pattern(job, 9999));
  job = grid_job(LayoutMode::NUp, 2, 2);
  EXPECT_EQ(assign_pages_by_pattern(job, ~std::uint64_t{0}).error(), "IMPOSITION_TOO_MANY_SHEETS");
}

TEST(ImposeSlots, ItemClip) {
  ImpositionJob job = grid_job(LayoutMode::NUp, 3, 1);
  job.column_spacings_mm = {4, 4};
  job.bleed_type = BleedType::BleedIncluded;
  const Rect trim = {10, 10, 110, 60};
  // Neighbours share the 4 mm gap, so an item may reach 2 mm into it. That is about 5.67 pt, less
  // than the 10 pt the form has around the trim, so here the gap sets the limit.
  const double half_gap = 2 * kImposePointsPerMm;
  // The last two arguments are column and row. The middle column has neighbours on both sides, but
  // the only row has none, so the clip keeps the form's full height.
  auto clip = item_clip_rect(job, 120, 70, trim, 1, 0);
  EXPECT_DOUBLE_EQ(clip.x0, 10 - half_gap);
  EXPECT_DOUBLE_EQ(clip.x1, 110 + half_gap);
  EXPECT_EQ(clip.y0, 0);
  EXPECT_EQ(clip.y1, 70);
  // Nothing lies to the left of the first column, so the clip extends to the form's edge there.
  clip = item_clip_rect(job, 120, 70, trim, 0, 0);
  EXPECT_EQ(clip.x0, 0);
  job.bleed_type = BleedType::NoBleed;
  clip = item_clip_rect(job, 120, 70, trim, 1, 0);
  EXPECT_EQ(clip.y0, 10);
  EXPECT_EQ(clip.y1, 60);
  // With a plan set, the bleed counts even though the type is still NoBleed, and the gaps no
  // longer limit it. 10 - 100 is clamped to 0, and 110 + 100 to 120.
  job.finishing_plan = Plan{};
  job.bleed_pt = 100;  // grows by the bleed, clamped to the form
  clip = item_clip_rect(job, 120, 70, trim, 1, 0);
  EXPECT_EQ(clip, (Rect{0, 0, 120, 70}));
}

TEST(ImposeSlots, SourceScale) {
  ImpositionJob job = grid_job(LayoutMode::NUp, 1, 1);
  job.bleed_pt = 10;
  job.set_source_size(50, 25);
  EXPECT_EQ(job.source_scale, 1.0);  // bleed included, original size kept
  EXPECT_FALSE(job.source_scaled);
  EXPECT_EQ(job.source_width_pt, 50.0);

  job.source_sizing = SourceSizing::FitOutputBox;
  // The target is the item with 10 pt of bleed on either side, and 120 / 60 and 70 / 35 both give
  // 2.
  job.set_source_size(60, 35);  // target 120 × 70
  EXPECT_DOUBLE_EQ(job.source_scale, 2.0);
  EXPECT_TRUE(job.source_scaled);
  // 0.2 pt is about 0.07 mm, so the size counts as equal and the source is not resampled for a
  // rounding difference.
  job.set_source_size(120.2, 70.2);  // within 0.1 mm
  EXPECT_EQ(job.source_scale, 1.0);
  // Naming an axis switches the tolerance off: the same size now gives the exact ratio.
  job.source_scale_axis = SourceScaleAxis::Height;
  job.set_source_size(120.2, 70.2);
  EXPECT_DOUBLE_EQ(job.source_scale, 70 / 70.2);
  job.source_scale_axis = SourceScaleAxis::Auto;
  // A zero width has no ratio, so the scale falls back to 1 instead of dividing by zero.
  job.set_source_size(0, 35);
  EXPECT_EQ(job.source_scale, 1.0);

  job.bleed_type = BleedType::TwoMmMirror;
  job.source_sizing = SourceSizing::PreserveOriginalSize;
  // The ratios are 100 / 50 = 2 and 50 / 50 = 1. The larger one is expected, so the scaled source
  // covers the item in both directions.
  job.set_source_size(50, 50);  // target is the item, whatever the sizing
  EXPECT_DOUBLE_EQ(job.source_scale, 2.0);
}

}  // namespace
}  // namespace tunsel::pdf::impose
