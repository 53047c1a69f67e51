// The automatic AeroCut finishing plan: the search, the plan's lists and the refusals.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tunsel-pdf/impose/finishing.h"

namespace tunsel::pdf::impose {
namespace {

// Drives plan_finishing with small requests and checks the cutting plan and grid it returns, or
// the code it refuses with. Requests start from a 320 × 450 mm sheet in the NUp layout, and each
// test changes just the fields it is about before planning. Successful plans are checked against
// hand-worked positions, so the grid spacings, cut lists, block slots and totals must agree with
// each other. The last tests call the helpers for default gaps, lane splitting, row gaps and
// filled positions directly.
ImpositionDataInput sheet_request(double item_w, double item_h) {
  ImpositionDataInput r;
  r.custom_sheet_size_width = 320;
  r.custom_sheet_size_height = 450;
  r.custom_item_size_width = item_w;
  r.custom_item_size_height = item_h;
  r.layout = LayoutMode::NUp;
  return r;
}

TEST(ImposeFinishing, CardsOneItemPerBlock) {
  const ImpositionDataInput r = sheet_request(90, 50);
  auto planned = plan_finishing(r, Options{Mode::AerocutOnly});
  ASSERT_TRUE(planned) << planned.error();
  const Plan& plan = planned->plan;
  const GridFit& fit = planned->fit;
  EXPECT_EQ(fit.columns, 3u);
  EXPECT_EQ(fit.rows, 7u);
  EXPECT_FALSE(fit.items_rotated);
  // Lanes stand 7 mm apart, so three 90 mm cards take 3 × 90 + 2 × 7 = 284 mm of the 320 mm width.
  EXPECT_EQ(fit.column_spacings_mm, (std::vector<double>{7, 7}));
  EXPECT_EQ(fit.row_spacings_mm, std::vector<double>(6, 11.0));  // the card's default gap
  EXPECT_EQ(plan.lane_items, (std::vector<std::uint64_t>{1, 1, 1}));
  EXPECT_EQ(plan.items_per_block_row, 1u);
  EXPECT_EQ(plan.block_rows, 7u);
  // Across the sheet the grid is centred: (320 - 284) / 2 = 18. Along the feed it is not, since 7
  // × 50 + 6 × 11 = 416 mm would be centred at 17, not 20.
  EXPECT_EQ(plan.origin_mm, (std::array<double, 2>{18, 20}));
  EXPECT_EQ(plan.crosscut_gap_mm, 11);
  EXPECT_EQ(plan.internal_gap_mm, 0);
  EXPECT_EQ(plan.capacity, 21u);
  // The 21 cards cover 21 × 4500 = 94500 mm² of the sheet's 144000 mm², which is 65.625 % and
  // leaves 49500 mm² as waste.
  EXPECT_DOUBLE_EQ(plan.utilization_percent, 65.625);
  EXPECT_DOUBLE_EQ(plan.waste_mm2, 49500);
  ASSERT_EQ(plan.slitter_trims_mm.size(), 3u);
  // Each pair holds a lane's left and right edge: 18 + 90 + 7 = 115, and 115 + 90 = 205.
  EXPECT_EQ(plan.slitter_trims_mm[1], (std::array<double, 2>{115, 205}));
  // With a gap between rows each one needs its own top and bottom cut, so seven rows give 14. They
  // start at 20 and 70, the next row begins 11 mm on at 81, and the last cut is 20 + 416 = 436.
  ASSERT_EQ(plan.crosscuts_mm.size(), 14u);
  EXPECT_EQ(plan.crosscuts_mm[0], 20);
  EXPECT_EQ(plan.crosscuts_mm[1], 70);
  EXPECT_EQ(plan.crosscuts_mm[2], 81);
  EXPECT_EQ(plan.crosscuts_mm.back(), 436);
  EXPECT_EQ(plan.cut_mark_mm.x, 269.2);
  EXPECT_EQ(plan.cut_mark_mm.y, 10);
  // Measured from the mark's y position, not from the sheet edge: 20 - 10 = 10.
  EXPECT_EQ(plan.first_cut_from_mark_mm, 10);
  // A block of one item is finished once slit and crosscut, so nothing is left for the guillotine.
  EXPECT_TRUE(plan.guillotine.empty());
  EXPECT_EQ(plan.extra_cut_positions, 0u);
  ASSERT_EQ(plan.blocks.size(), 21u);
  // Block (lane 1, row 0) is column 1's top item: slot 1 × 7 + 6.
  EXPECT_EQ(plan.blocks[7].lane, 1u);
  EXPECT_EQ(plan.blocks[7].row, 0u);
  EXPECT_EQ(plan.blocks[7].slots, (std::vector<std::uint64_t>{13}));
  EXPECT_EQ(plan.blocks[8].slots, (std::vector<std::uint64_t>{12}));
  EXPECT_EQ(plan.minimum_bleed_between_items_mm, (std::array<double, 2>{0, 0}));
  EXPECT_TRUE(plan.filled_per_physical_sheet.empty());
  EXPECT_EQ(plan.total_pieces, 0u);
}

TEST(ImposeFinishing, GuillotineBlocksPreferFewerProgramPositions) {
  // 100 mm squares, no bleed, touching blocks: three lanes leave too little side trim; of the
  // candidates with 12 positions, two lanes of 2 + 1 columns need the fewest guillotine
  // positions.
  ImpositionDataInput r = sheet_request(100, 100);
  Options options{Mode::AerocutGuillotine};
  // An explicit zero replaces the default gap and lets neighbouring block rows share one cut.
  options.crosscut_gap_mm = 0;
  auto planned = plan_finishing(r, options);
  ASSERT_TRUE(planned) << planned.error();
  const Plan& plan = planned->plan;
  EXPECT_EQ(plan.lane_items, (std::vector<std::uint64_t>{2, 1}));
  EXPECT_EQ(plan.items_per_block_row, 1u);
  EXPECT_EQ(plan.block_rows, 4u);
  EXPECT_EQ(plan.capacity, 12u);
  EXPECT_EQ(plan.extra_cut_positions, 1u);
  // Three columns and the single lane gap take 300 + 7 = 307 mm, leaving 6.5 mm on each side. A
  // third lane would add another 7 mm gap and leave only 3 mm.
  EXPECT_EQ(plan.origin_mm, (std::array<double, 2>{6.5, 35}));
  // Touching rows share their boundary, so four rows need five crosscuts, not eight.
  EXPECT_EQ(plan.crosscuts_mm, (std::vector<double>{35, 135, 235, 335, 435}));
  // The columns inside the first lane touch, and the 7 mm gap appears only where the lane changes.
  EXPECT_EQ(planned->fit.column_spacings_mm, (std::vector<double>{0, 7}));
  EXPECT_EQ(planned->fit.row_spacings_mm, (std::vector<double>{0, 0, 0}));
  // Only the lane two columns wide needs a guillotine entry. Its single cut at 100 is measured
  // from the block's own left edge, not the sheet's.
  ASSERT_EQ(plan.guillotine.size(), 1u);
  EXPECT_EQ(plan.guillotine[0].block_width_mm, 200);
  EXPECT_EQ(plan.guillotine[0].columns, 2u);
  EXPECT_EQ(plan.guillotine[0].x_cuts_mm, (std::vector<double>{100}));
  EXPECT_TRUE(plan.guillotine[0].y_cuts_mm.empty());
  // Slots run column by column with four rows each, and the top row has the highest number in its
  // column. The first block therefore holds 0 × 4 + 3 and 1 × 4 + 3, and the first block of the
  // second lane holds 2 × 4 + 3 = 11.
  EXPECT_EQ(plan.blocks[0].slots, (std::vector<std::uint64_t>{3, 7}));
  EXPECT_EQ(plan.blocks[4].slots, (std::vector<std::uint64_t>{11}));
  EXPECT_EQ(plan.first_cut_from_mark_mm, 25);
  EXPECT_NEAR(plan.utilization_percent, 83.3333333, 1e-6);

  // With a bleed every guillotine boundary is two positions, at both edges of the gutter.
  r.bleed = 1;
  planned = plan_finishing(r, options);
  ASSERT_TRUE(planned) << planned.error();
  for (const GuillotineCuts& cuts : planned->plan.guillotine) {
    // Cuts come in pairs, one for each edge of a gutter, so the step is two. The distance is twice
    // the 1 mm bleed.
    for (std::size_t k = 0; k + 1 < cuts.x_cuts_mm.size(); k += 2) {
      EXPECT_DOUBLE_EQ(cuts.x_cuts_mm[k + 1] - cuts.x_cuts_mm[k], 2.0);
    }
  }
  EXPECT_EQ(planned->plan.internal_gap_mm, 2);
  EXPECT_EQ(planned->plan.extra_cut_positions % 2, 0u);
}

TEST(ImposeFinishing, LanesHoldAtMostTwelveBlocks) {
  ImpositionDataInput r = sheet_request(100, 45);
  r.custom_sheet_size_height = 750;
  Options options{Mode::AerocutOnly, false};
  options.crosscut_gap_mm = 0;
  auto planned = plan_finishing(r, options);
  ASSERT_TRUE(planned) << planned.error();
  // Twelve touching rows of 45 mm use only 540 of the 750 mm, so it is the block limit and not the
  // sheet length that stops the count here.
  EXPECT_EQ(planned->plan.block_rows, 12u);
}

TEST(ImposeFinishing, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // Only a lambda without captures converts to this plain function pointer, so a change cannot
    // read locals such as nan.
    void (*change)(ImpositionDataInput&, Options&);
    const char* code;  // nullptr: accepted
  };
  const Case cases[] = {
      {"factory job too",
       [](ImpositionDataInput& r, Options&) {
         // The zero width set next shows precedence: the conflict is reported even though the
         // sheet size is also unusable.
         r.aero_cut = Selection{220};
         r.custom_sheet_size_width = 0;
       },
       "FINISHING_LAYOUT_CONFLICT"},
      {"booklet", [](ImpositionDataInput& r, Options&) { r.layout = LayoutMode::Booklet; },
       "FINISHING_LAYOUT_CONFLICT"},
      {"dutch cut", [](ImpositionDataInput& r, Options&) { r.layout = LayoutMode::DutchCut; },
       "FINISHING_LAYOUT_CONFLICT"},
      {"zero item", [](ImpositionDataInput& r, Options&) { r.custom_item_size_width = 0; },
       "IMPOSITION_INVALID_DIMENSIONS"},
      {"negative bleed replaced by type",
       [](ImpositionDataInput& r, Options&) {
         // The bleed as entered is checked, so choosing a type without bleed does not hide a
         // negative value.
         r.bleed = -1;
         r.bleed_type = BleedType::NoBleed;
       },
       "IMPOSITION_INVALID_BLEED"},
      {"mark at bleed + mark height",
       [](ImpositionDataInput& r, Options& o) {
         r.bleed = 1;
         o.cut_mark_position_mm = 6.08;
       },
       nullptr},
      {"mark just above the items",
       [](ImpositionDataInput& r, Options& o) {
         r.bleed = 1;
         o.cut_mark_position_mm = 6.07;
       },
       "FINISHING_INVALID_CUT_MARK_POSITION"},
      {"mark infinite",
       [](ImpositionDataInput&, Options& o) {
         o.cut_mark_position_mm = std::numeric_limits<double>::infinity();
       },
       "FINISHING_INVALID_CUT_MARK_POSITION"},
      {"gap 0", [](ImpositionDataInput&, Options& o) { o.crosscut_gap_mm = 0; }, nullptr},
      {"gap 2", [](ImpositionDataInput&, Options& o) { o.crosscut_gap_mm = 2; }, nullptr},
      {"gap 1", [](ImpositionDataInput&, Options& o) { o.crosscut_gap_mm = 1; },
       "FINISHING_INVALID_GAP"},
      {"gap -1", [](ImpositionDataInput&, Options& o) { o.crosscut_gap_mm = -1; },
       "FINISHING_INVALID_GAP"},
      {"small sheet",
       [](ImpositionDataInput& r, Options&) {
         // Turning does not help, because the 200 mm side is below the 210 mm minimum in both
         // directions.
         r.custom_sheet_size_width = 200;
         r.custom_sheet_size_height = 300;
         r.automatic_sheet_orientation = true;
       },
       "FINISHING_UNSUPPORTED_SHEET"},
      {"landscape sheet",
       [](ImpositionDataInput& r, Options&) {
         r.custom_sheet_size_width = 450;
         r.custom_sheet_size_height = 320;
       },
       "FINISHING_UNSUPPORTED_SHEET"},
      {"landscape sheet turned",
       [](ImpositionDataInput& r, Options&) {
         // As entered, 450 mm exceeds the 370 mm allowed across the feed. Turned to 320 × 450 the
         // sheet is within range.
         r.custom_sheet_size_width = 450;
         r.custom_sheet_size_height = 320;
         r.automatic_sheet_orientation = true;
       },
       nullptr},
      {"small item alone in its block",
       [](ImpositionDataInput& r, Options& o) {
         // The same 50 × 40 mm item is accepted in the next case, where a block may combine
         // several items.
         o.mode = Mode::AerocutOnly;
         r.custom_item_size_width = 50;
         r.custom_item_size_height = 40;
       },
       "FINISHING_DOES_NOT_FIT"},
      {"small items in guillotine blocks",
       [](ImpositionDataInput& r, Options&) {
         r.custom_item_size_width = 50;
         r.custom_item_size_height = 40;
       },
       nullptr},
      {"tiny item",
       [](ImpositionDataInput& r, Options&) {
         // Counting bare item sizes, 160 × 225 = 36000 items would cover the sheet.
         r.custom_item_size_width = 2;
         r.custom_item_size_height = 2;
       },
       "FINISHING_TOO_MANY_ITEMS"},
      // Quotients far beyond any integer type are refused, not converted.
      {"vanishing item",
       [](ImpositionDataInput& r, Options&) {
         r.custom_item_size_width = 1e-300;
         r.custom_item_size_height = 1e-300;
       },
       "FINISHING_TOO_MANY_ITEMS"},
      {"huge crosscut gap", [](ImpositionDataInput&, Options& o) { o.crosscut_gap_mm = 1e300; },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpositionDataInput r = sheet_request(90, 50);
    Options options{Mode::AerocutGuillotine};
    c.change(r, options);
    auto planned = plan_finishing(r, options);
    if (c.code) {
      // An ASSERT leaves the whole test, so error() is not read from a plan that was accepted, and
      // later cases do not run.
      ASSERT_FALSE(planned);
      EXPECT_EQ(planned.error(), c.code);
    } else {
      EXPECT_TRUE(planned) << planned.error();
    }
  }
  ImpositionDataInput r = sheet_request(90, 50);
  Options options{Mode::AerocutOnly};
  options.crosscut_gap_mm = nan;
  // NaN makes every ordered comparison false, so a plain "below the minimum" check would let it
  // pass.
  EXPECT_EQ(plan_finishing(r, options).error(), "FINISHING_INVALID_GAP");
}

TEST(ImposeFinishing, DefaultCrosscutGap) {
  // The 90 × 50 card gets 11 mm in either orientation, and a 3 mm bleed does not change that.
  EXPECT_EQ(default_crosscut_gap(90, 50, 3), 11);
  EXPECT_EQ(default_crosscut_gap(50, 90, 0), 11);
  EXPECT_EQ(default_crosscut_gap(85, 55, 0), 5);
  EXPECT_EQ(default_crosscut_gap(297, 210, 0), 5);
  // Sizes without a preset use twice the bleed, but at least 2 mm: 3 gives 6, while 0.5 would give
  // 1 and is raised to 2. NaN also ends at the minimum.
  EXPECT_EQ(default_crosscut_gap(60, 60, 3), 6);
  EXPECT_EQ(default_crosscut_gap(60, 60, 0.5), 2);
  EXPECT_EQ(default_crosscut_gap(60, 60, std::numeric_limits<double>::quiet_NaN()), 2);
}

TEST(ImposeFinishing, LaneCountsAndFeedGaps) {
  // Items left over after an even split go to the front: 7 over 3 lanes is 2 each with one extra
  // for the first.
  EXPECT_EQ(lane_item_counts(7, 3), (std::vector<std::uint64_t>{3, 2, 2}));
  EXPECT_EQ(lane_item_counts(3, 3), (std::vector<std::uint64_t>{1, 1, 1}));
  // With two items per block, the inner gap of 4 and the block gap of 10 alternate, starting
  // inside the first block. Six rows have five gaps, and a single row has none.
  EXPECT_EQ(feed_row_gaps(2, 10, 4, 6), (std::vector<double>{4, 10, 4, 10, 4}));
  EXPECT_TRUE(feed_row_gaps(2, 10, 4, 1).empty());
}

TEST(ImposeFinishing, FilledPositionsPerPhysicalSheet) {
  const std::vector<SheetSide> sides = {{0, std::nullopt, std::nullopt},
                                        {std::nullopt, 1, std::nullopt}};
  // The front fills one of the three positions and the back another, so both sides together count
  // 2.
  EXPECT_EQ(count_filled_positions(sides, 0, 2, 3, nullptr), 2u);
  const std::vector<std::uint64_t> back_only = {2};
  // Output pages count from 1 and each sheet has two, so page 2 is the back of sheet 0 and only
  // its one filled position counts.
  EXPECT_EQ(count_filled_positions(sides, 0, 2, 3, &back_only), 1u);
  const std::vector<std::uint64_t> other_sheet = {3, 4};
  // When none of the selected pages belongs to this sheet the result is empty rather than zero.
  EXPECT_FALSE(count_filled_positions(sides, 0, 2, 3, &other_sheet));
  // Sheet 1 of a duplex job has output pages 3 and 4.
  EXPECT_EQ(count_filled_positions(sides, 1, 2, 3, &other_sheet), 2u);
}

}  // namespace
}  // namespace tunsel::pdf::impose
