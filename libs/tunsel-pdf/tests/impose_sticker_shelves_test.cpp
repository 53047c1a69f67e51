// Footprints, block packing and sheet planning of the sticker packing. The fast block packing
// and sheet planning are held to plain versions written straight from their rules (every
// shelf tried, two simulations per comparison) on seeded random copies.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "impose/sticker/footprint.h"
#include "impose/sticker/packing_input.h"
#include "impose/sticker/selection.h"
#include "impose/sticker/sheet_plan.h"
#include "impose/sticker/shelf_packing.h"

namespace tunsel::pdf::impose {
namespace {

// Roll length given by the plain simulation to a choice that leaves a later copy without a place.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every design has the same id and a quantity of 1. The packing tests tell designs apart by their
// index and make copies by repeating that index.
StickerItem design(double w, double h, CutShape shape = CutShape::Rectangle, double bleed = 0,
                   double offset = 0) {
  StickerItem item;
  item.id = "d";
  item.width_mm = w;
  item.height_mm = h;
  item.cut_shape = shape;
  item.bleed_mm = bleed;
  item.cut_offset_mm = offset;
  item.quantity = 1;
  return item;
}

TEST(StickerFootprint, CutAndBleedBoxesMakeTheFootprint) {
  struct Case {
    StickerItem item;
    // dx and dy tell how far the design's corner lies inside its footprint.
    double width, length, dx, dy;
  };
  // A bleed of 2 reaches past the cut at 1, so 50 × 30 grows by 2 on every side to 54 × 34. A cut
  // inside the design does not shrink the footprint, and a ready sheet takes neither bleed nor
  // offset into account.
  const Case cases[] = {
      {design(50, 30, CutShape::Rectangle, 2, 1), 54, 34, 2, 2},
      {design(50, 30, CutShape::Rectangle, 0, -3), 50, 30, 0, 0},
      {design(40, 40, CutShape::Circle, 2, 1), 44, 44, 2, 2},
      // The cut box keeps 1 mm of the design, the circle's cut a half size of 0.5 mm.
      {design(20, 10, CutShape::DieCut, 0, -100), 20, 10, 0, 0},
      {design(40, 40, CutShape::Circle, 0, -30), 40, 40, 0, 0},
      {design(30, 20, CutShape::ReadySheet, 5, 5), 30, 20, 0, 0},
  };
  for (const Case& c : cases) {
    const PartFootprint f = part_footprint(c.item, c.item.width_mm, c.item.height_mm, 0);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.length, c.length);
    EXPECT_EQ(f.design_offset_x, c.dx);
    EXPECT_EQ(f.design_offset_y, c.dy);
  }
  const DesignBoxes die = design_boxes(design(20, 10, CutShape::DieCut, 0, -100), 20, 10);
  // The inset stops at 4.5 mm, where the 10 mm side has 1 mm left, and the same inset is used on
  // the 20 mm side, leaving 11 mm.
  EXPECT_EQ(die.cut, (Rect{4.5, 4.5, 15.5, 5.5}));
  const DesignBoxes circle = design_boxes(design(40, 40, CutShape::Circle, 0, -30), 40, 40);
  // The centre is at 20, and half a millimetre stays on each side of it.
  EXPECT_EQ(circle.cut, (Rect{19.5, 19.5, 20.5, 20.5}));
}

TEST(StickerFootprint, OrientationsAndTheirRanking) {
  // Each call writes its orientations here and returns how many count. The call for 30 × 50 comes
  // last because the ranking below reads its two entries.
  std::array<PartFootprint, 2> f;
  EXPECT_EQ(part_orientations(design(30, 30), f), 1u);
  // A circle has one orientation even when its width and height differ.
  EXPECT_EQ(part_orientations(design(30, 50, CutShape::Circle), f), 1u);
  ASSERT_EQ(part_orientations(design(30, 50), f), 2u);
  EXPECT_EQ(f[0].rotation, 0);
  EXPECT_EQ(f[1].rotation, 90);
  EXPECT_EQ(f[1].placed_width, 50);

  // 10 copies on media 100, spacing 4: unturned 3 a row, 4 rows of 50 (212 mm); turned 50 wide,
  // 1 a row, 10 rows of 30 (336 mm).
  EXPECT_TRUE(compare_row_orientations(10, 100, 4, f[0], f[1]) < 0);
  // Equal roll lengths: the smaller placed height wins.
  EXPECT_TRUE(compare_row_orientations(1, 1000, 4, f[0], f[1]) > 0);
  EXPECT_TRUE(compare_row_orientations(1, 1000, 4, f[0], f[0]) == 0);
  // Too many copies across for 64 bits still counts one row.
  EXPECT_EQ(copies_per_row(1, 1e300, 0), std::numeric_limits<std::uint64_t>::max());
  // A copy wider than the media still counts as one in its row, so the count is never zero.
  EXPECT_EQ(copies_per_row(1, 0.5, 0), 1u);
}

TEST(StickerSelection, TiesAndLimits) {
  struct C {
    double length;
    int id;
  };
  // One candidate lies over the limit of 1000 and one has a NaN length, which is within no limit.
  // The ids show which entry was picked when the orderings call them equal.
  const std::vector<C> c = {{900, 0}, {1200, 1}, {800, 2}, {std::nan(""), 3}};
  auto length = [](const C& x) { return x.length; };
  const C* first = first_candidate_within_limit(std::span<const C>(c), 1000, length);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 0);
  // Only the NaN candidate is left, so even a huge limit finds nothing and the result is null.
  EXPECT_EQ(first_candidate_within_limit(std::span<const C>(c).subspan(3), 1e9, length), nullptr);
  auto all_equal = [](const C&, const C&) { return std::weak_ordering::equivalent; };
  // Equal candidates: the later one within the limit wins (not the 1200 nor the NaN one).
  EXPECT_EQ(
      best_candidate_within_limit(c[0], std::span<const C>(c).subspan(1), 1000, length, all_equal)
          .id,
      2);
  // Equal options: the earlier one stays, by the ordering and by the cost pair.
  EXPECT_EQ(best_placement_option(c[0], std::span<const C>(c).subspan(1), all_equal).id, 0);
  // The option list is a temporary that lives to the end of this statement, so the id is read
  // within the same statement.
  EXPECT_EQ(lowest_cost_option(
                C{5, 0}, std::span<const C>(std::vector<C>{{5, 1}}), [](const C&) { return 1.0; },
                [](const C& x) { return x.length; })
                .id,
            0);
  // A NaN primary: only the secondaries decide.
  EXPECT_TRUE(lower_cost(std::nan(""), 2, 1, 1));
  // The call asks whether the second pair costs less than the first. With a NaN primary and
  // secondaries of 1 and 1 they tie, so the answer is no; with 2 and 1 the second pair is cheaper.
  EXPECT_FALSE(lower_cost(1, 1, std::nan(""), 1));
  EXPECT_TRUE(lower_cost(1, 2, std::nan(""), 1));
}

// ---- The plain block packing, from its rules ----

double plain_end(const std::vector<Shelf>& shelves) {
  // Shelves are stacked one after another, so the end of the last one is the length of the block.
  // Without shelves it is 0.
  return shelves.empty() ? 0 : shelves.back().y + shelves.back().length;
}

// Gives the block length that would result from taking one choice and then placing each remaining
// copy on its cheapest shelf: least remaining width first, then lowest y. The shelves are taken by
// value, so a trial leaves the caller's shelves as they were.
double plain_simulate(std::span<const PartShape> rest, std::vector<Shelf> shelves,
                      const ShelfChoice& first, double u, double s) {
  apply_shelf_choice(shelves, first);
  for (const PartShape& part : rest) {
    std::vector<ShelfChoice> choices;
    // Listing and applying choices is done by the library's own functions. What this plain version
    // writes out afresh is the order of the copies and the selection among the choices.
    shelf_choices(shelves, part, u, s, choices);
    if (choices.empty()) return kInf;
    apply_shelf_choice(shelves, lowest_cost_option(
                                    choices[0], std::span<const ShelfChoice>(choices).subspan(1),
                                    [](const ShelfChoice& c) { return c.remaining_width; },
                                    [](const ShelfChoice& c) { return c.y; }));
  }
  return plain_end(shelves);
}

// Places the copies from tallest to flattest. For each one it tries every shelf choice, simulates
// the rest of the run and applies the winner for good. Slow, but close enough to the rule to judge
// the fast packing by.
PartBlock plain_pack(std::span<const PartShape> shapes, std::vector<std::uint32_t> items, double u,
                     double s) {
  // Taller copies first, then wider ones. The stable sort keeps equal copies in their given order,
  // which matters because the blocks are later compared part by part.
  std::stable_sort(items.begin(), items.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (shapes[a].height_mm != shapes[b].height_mm)
      return shapes[a].height_mm > shapes[b].height_mm;
    return shapes[a].width_mm > shapes[b].width_mm;
  });
  std::vector<PartShape> run;
  for (auto i : items) run.push_back(shapes[i]);
  PartBlock block;
  std::vector<Shelf> shelves;
  for (std::size_t j = 0; j < run.size(); ++j) {
    std::vector<ShelfChoice> choices;
    shelf_choices(shelves, run[j], u, s, choices);
    ShelfChoice pick;
    if (choices.empty()) {
      // Nothing fits in any orientation, so the first footprint is forced to (0, 0) on a new
      // shelf, even if the remaining width comes out negative.
      pick = {run[j].footprints[0], ShelfKind::New, 0, u - run[j].footprints[0].width, 0, 0};
    } else {
      // The copies still to come; for the last one this is an empty span, which is valid.
      const std::span<const PartShape> rest = std::span(run).subspan(j + 1);
      pick = choices[0];
      for (std::size_t c = 1; c < choices.size(); ++c) {
        const RankedChoice a{pick, plain_simulate(rest, shelves, pick, u, s)};
        const RankedChoice b{choices[c], plain_simulate(rest, shelves, choices[c], u, s)};
        // Only a strictly better choice replaces the current one, so a tie keeps the earlier.
        if (compare_shelf_choices(a, b) > 0) pick = choices[c];
      }
    }
    apply_shelf_choice(shelves, pick);
    const PartFootprint& f = pick.footprint;
    // The choice places the footprint; adding the design offset turns that into the position of
    // the design itself, as for a 2 mm bleed, where x 0 becomes 2.
    block.parts.push_back({run[j].item, true, f.placed_height, f.placed_width,
                           pick.x + f.design_offset_x, pick.y + f.design_offset_y, f.rotation});
    // The width is measured over footprints, so bleed and cut count towards it.
    block.width = std::max(block.width, pick.x + f.width);
  }
  block.length = plain_end(shelves);
  return block;
}

// Coordinates are compared exactly, without a tolerance, so the fast packing must reach the very
// same numbers. The size check returns from this helper alone and keeps the loop within both
// lists.
void expect_same_block(const PartBlock& fast, const PartBlock& plain) {
  ASSERT_EQ(fast.parts.size(), plain.parts.size());
  for (std::size_t i = 0; i < fast.parts.size(); ++i) {
    EXPECT_EQ(fast.parts[i].item, plain.parts[i].item) << i;
    EXPECT_EQ(fast.parts[i].x, plain.parts[i].x) << i;
    EXPECT_EQ(fast.parts[i].y, plain.parts[i].y) << i;
    EXPECT_EQ(fast.parts[i].rotation, plain.parts[i].rotation) << i;
  }
  EXPECT_EQ(fast.width, plain.width);
  EXPECT_EQ(fast.length, plain.length);
}

TEST(StickerBlockPacking, ThreeRectanglesFillTwoShelves) {
  const std::vector<PartShape> shapes = {part_shape(0, design(60, 40))};
  ShelfWork work;
  // Three copies of design 0: each entry is an index into shapes.
  const std::vector<std::uint32_t> items = {0, 0, 0};
  const auto block = pack_grouped_parts("part-1", shapes, items, 130, 4, 0, work);
  ASSERT_TRUE(block);
  ASSERT_EQ(block->parts.size(), 3u);
  EXPECT_EQ(block->parts[0].rotation, 0);
  // Two copies fit side by side, 60 + 4 + 60 = 124 of 130 mm. The third opens a shelf at 40 + 4 =
  // 44, and the block ends at 84.
  EXPECT_EQ(block->parts[1].x, 64);
  EXPECT_EQ(block->parts[1].y, 0);
  EXPECT_EQ(block->parts[2].x, 0);
  EXPECT_EQ(block->parts[2].y, 44);
  EXPECT_EQ(block->width, 124);
  EXPECT_EQ(block->length, 84);
  EXPECT_GT(work.tests, 0u);

  // Wider than the block in both orientations: forced to (0, 0), the block wider than asked;
  // within limits, nothing.
  const std::vector<PartShape> wide = {part_shape(0, design(200, 150))};
  const std::vector<std::uint32_t> one = {0};
  const auto forced = pack_grouped_parts("part-1", wide, one, 130, 4, 0, work);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->width, 200);
  EXPECT_EQ(forced->parts[0].x, 0);
  EXPECT_FALSE(pack_grouped_parts("part-1", wide, one, 130, 4, 0, work, {.within = true}));
}

TEST(StickerBlockPacking, SameBlocksAsThePlainRuleOnRandomCopies) {
  // A fixed seed repeats the same rounds on every run, so the round number in a failure is enough
  // to find it again.
  std::mt19937 rng(20261219);
  const CutShape kinds[] = {CutShape::Rectangle, CutShape::Circle, CutShape::DieCut,
                            CutShape::ReadySheet};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<PartShape> shapes;
    const int designs = 1 + static_cast<int>(rng() % 4);
    // Every third round uses fractions of 997, which doubles cannot hold exactly, so differences
    // in rounding between the two versions would show.
    const bool fractional = round % 3 == 0;
    for (int d = 0; d < designs; ++d) {
      auto size = [&] {
        const double v = 5 + rng() % 60;
        return fractional ? v + (rng() % 1000) / 997.0 : v;
      };
      // Bleed runs from 0 to 2 and the cut offset from -2 to 2, so cuts lie both inside and
      // outside the design.
      StickerItem item = design(size(), size(), kinds[rng() % 4], rng() % 3, -2.0 + rng() % 5);
      shapes.push_back(part_shape(static_cast<std::uint32_t>(d), item));
    }
    std::vector<std::uint32_t> items(1 + rng() % 24);
    for (auto& i : items) i = rng() % designs;
    // Widths start at 60 mm while designs reach 64 mm and more, so the forced placement of too
    // wide copies can come up as well.
    const double width = 60 + rng() % 240;
    const double spacing = (rng() % 3) * 2.0;
    // A new counter for each round, so no work carries over from one block to the next.
    ShelfWork work;
    const auto fast = pack_grouped_parts("p", shapes, items, width, spacing, 0, work);
    ASSERT_TRUE(fast);
    expect_same_block(*fast, plain_pack(shapes, items, width, spacing));
  }
}

TEST(StickerBlockPacking, StopsPastItsWorkLimit) {
  const std::vector<PartShape> shapes = {part_shape(0, design(10, 10))};
  const std::vector<std::uint32_t> items(60, 0);
  ShelfWork unlimited;
  ASSERT_TRUE(pack_grouped_parts("p", shapes, items, 100, 4, 0, unlimited));
  // The limit is taken from a measured run, so the test holds even if the number of shelf tests
  // changes. Half the needed work must end in no block and not in a partial one.
  ShelfWork limited{.limit = unlimited.tests / 2};
  EXPECT_FALSE(pack_grouped_parts("p", shapes, items, 100, 4, 0, limited));
  EXPECT_TRUE(limited.over());
}

// ---- The plain sheet planning, from its rules ----

std::vector<SheetPlan> plain_plan(std::span<const PartBlock> blocks, const StickerSettings& s) {
  const double media = s.media_width_mm, d = s.preferred_sheet_length_mm;
  // The gap between blocks is the part gap for grouped parts and the copy spacing for single-cut
  // rows.
  const double u = s.packing_mode == PackingMode::GroupedParts ? s.part_gap_mm : s.min_spacing_mm;
  // Longest sheet allowed: with long sheets at least 1500 mm, so 1500 for a preferred 1000 but
  // 1800 for a preferred 1800. Without them it is the preferred length.
  const double g = s.allow_long_sheets ? std::max(d, 1500.0) : d;
  std::vector<SheetPlan> plans(1);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const double l = blocks[b].length, w = blocks[b].width;
    Shelf* best = nullptr;
    SheetPlan* best_plan = nullptr;
    double best_left = 0, best_x = 0;
    // First try: an open shelf on any sheet that is long enough for the block and has the width
    // left. The tightest fit wins, and a later shelf must be better by more than the tolerance, so
    // near ties stay with the earliest.
    for (SheetPlan& plan : plans) {
      for (Shelf& shelf : plan.shelves) {
        // The gap is needed only after an earlier block; on an unused shelf the block starts at 0.
        const double x = shelf.used_width > 0 ? shelf.used_width + u : 0;
        if (l <= shelf.length && media - (w + x) >= 0 &&
            (!best || best_left - (media - (w + x)) > kPackingTolerance)) {
          best = &shelf;
          best_plan = &plan;
          best_left = media - (w + x);
          best_x = x;
        }
      }
    }
    if (best) {
      best_plan->blocks.push_back({b, best_x, best->y});
      best->used_width = w + best_x;
      continue;
    }
    // Second try: a new shelf on an existing sheet. Among the sheets that may take it, the one
    // that would end shortest is chosen.
    SheetPlan* chosen = nullptr;
    double chosen_o = 0;
    for (SheetPlan& plan : plans) {
      const double o = (plan.shelves.empty() ? 0 : plan.length() + u) + l;
      // A sheet may grow up to the preferred length. Past that it must be empty, or long sheets
      // must be allowed and the sheet still be under 72 percent of the preferred length. The hard
      // limit g holds in every case, even for an empty sheet.
      const bool eligible = o <= g && (plan.blocks.empty() || o <= d ||
                                       (s.allow_long_sheets && plan.length() < 0.72 * d));
      if (eligible && (!chosen || chosen_o - o > kPackingTolerance)) {
        chosen = &plan;
        chosen_o = o;
      }
    }
    // Adding a sheet may move all the others in memory. That does no harm, because the pointers
    // are looked up anew for every block.
    if (!chosen) chosen = &plans.emplace_back();
    open_shelf(*chosen, blocks, b, u);
  }
  // A first block longer than g cannot use the sheet the list starts with and gets a new one, so
  // the unused sheet has to be removed before the result is compared.
  std::erase_if(plans, [](const SheetPlan& p) { return p.blocks.empty(); });
  return plans;
}

// A block with a size and no parts, which is all that the sheet planning is given here.
PartBlock block(double w, double l) {
  PartBlock b;
  b.width = w;
  b.length = l;
  return b;
}

TEST(StickerSheetPlan, ShelvesAndSheetsOfTheRules) {
  StickerSettings s = normalized_sticker_settings({});
  s.media_width_mm = 300;
  const std::vector<PartBlock> three = {block(100, 50), block(100, 50), block(100, 50)};
  auto plans = plan_sticker_rows(three, s);
  ASSERT_EQ(plans.size(), 1u);
  // The second block starts after the first and the 4 mm spacing. A third would end at 308, past
  // the 300 mm media, so it opens a shelf at 50 + 4 = 54.
  EXPECT_EQ(plans[0].blocks[1].x, 104);
  EXPECT_EQ(plans[0].blocks[2].x, 0);
  EXPECT_EQ(plans[0].blocks[2].y, 54);

  // Long sheets: a sheet 700 long (below 0.72 × 1000) takes a shelf ending at 1400; one 750
  // long does not.
  s.media_width_mm = 100;
  // In the second pair the sheet would end at 746 + 4 + 696 = 1446, still under 1500, so it is the
  // 720 mm threshold that sends the block to a new sheet.
  for (const auto& [first, sheets] : {std::pair{696.0, 1u}, std::pair{746.0, 2u}}) {
    const std::vector<PartBlock> blocks = {block(100, first), block(100, 696)};
    EXPECT_EQ(plan_sticker_rows(blocks, s).size(), sheets) << first;
  }
  s.allow_long_sheets = false;
  const std::vector<PartBlock> long_block = {block(40, 1200), block(40, 10)};
  plans = plan_sticker_rows(long_block, s);
  // The 1200 mm block passes the 1000 mm limit and still gets a sheet. One plan in the result also
  // shows that no empty sheet is returned.
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].length(), 1200);  // joins the long block's shelf
}

TEST(StickerSheetPlan, SamePlansAsThePlainRuleOnRandomBlocks) {
  std::mt19937 rng(52);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    StickerSettings s = normalized_sticker_settings({});
    s.media_width_mm = 100 + rng() % 900;
    // Lengths from 200 to 1999 mm fall on both sides of the 1500 mm that long sheets may reach.
    s.preferred_sheet_length_mm = 200 + rng() % 1800;
    s.allow_long_sheets = rng() % 2;
    s.packing_mode = rng() % 2 ? PackingMode::GroupedParts : PackingMode::SingleCutRows;
    std::vector<PartBlock> blocks(1 + rng() % 120);
    for (PartBlock& b : blocks) {
      // Sevenths in the width give remainders that are not whole, which puts the choice of the
      // tightest shelf to the test.
      b = block(1 + rng() % 400 + (rng() % 7) / 7.0, 1 + rng() % 900);
      if (rng() % 20 == 0) b.width = s.media_width_mm + 50;  // wider than the media
    }
    // Half the rounds get their blocks longest first and the others in random order, where a long
    // block can follow shelves too short for it.
    if (round % 2) {
      std::stable_sort(blocks.begin(), blocks.end(),
                       [](const PartBlock& a, const PartBlock& b) { return a.length > b.length; });
    }
    const auto fast = plan_sticker_rows(blocks, s);
    const auto plain = plain_plan(blocks, s);
    // The counts are checked before the loops index both plans by the same positions.
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t p = 0; p < fast.size(); ++p) {
      ASSERT_EQ(fast[p].blocks.size(), plain[p].blocks.size());
      for (std::size_t i = 0; i < fast[p].blocks.size(); ++i) {
        // Block, shelf position and sheet must agree exactly, so a tie broken differently counts
        // as a failure even when the sheets are equally long.
        EXPECT_EQ(fast[p].blocks[i].block, plain[p].blocks[i].block);
        EXPECT_EQ(fast[p].blocks[i].x, plain[p].blocks[i].x);
        EXPECT_EQ(fast[p].blocks[i].y, plain[p].blocks[i].y);
      }
    }
  }
}

}  // namespace
}  // namespace tunsel::pdf::impose
