#include "synthesis/patch_search.h"

#include <gtest/gtest.h>

namespace tunsel::fill::synthesis {
namespace {

// A level whose every row repeats the columns' pattern x mod 4, band row included, so that
// every candidate in a column congruent to the target's matches exactly. The straight
// candidate carries a threshold of 1000 and so never wins.
FillLevel periodic_level() {
  FillLevel level;
  level.width = 20;
  level.height = 6;
  level.band_rows = 1;
  level.radius = 1;
  level.features.assign(
      std::size_t{level.width} * level.height * kFeatureChannels + kFeaturePadding, 0);
  for (std::uint32_t y = 0; y < level.height; ++y) {
    for (std::uint32_t x = 0; x < level.width; ++x) {
      for (std::uint32_t c = 0; c < kFeatureChannels; ++c)
        level.features[(std::size_t{y} * level.width + x) * kFeatureChannels + c] =
            static_cast<std::uint8_t>((x % 4) * 50 + c);
    }
  }
  level.threshold.assign(level.width, 1000);
  level.near_flow.assign(level.width, 0);
  return level;
}

// Candidates at columns 2, 6, 10, 14 and 18 and rows 2 … 4 all match the target (10, 0). The
// answer is the first of the cheapest in the search order (row, then column), whichever
// candidate is costed first.
TEST(PatchSearch, ExhaustiveSearchKeepsTheFirstOfEqualCandidatesWhateverIsCostedFirst) {
  const FillLevel level = periodic_level();
  struct Case {
    const char* why;
    std::uint32_t offset_penalty;
    bool initial;
    PatchAssignment hint;  // unset: no hint
    std::uint32_t x, y;    // the answer
  };
  const Case cases[] = {
      {"no hint, no penalty", 0, false, {}, 2, 2},
      {"a later equal hint", 0, false, {18, 4, kUnknownCost, 0, 0}, 2, 2},
      {"a later equal hint, initial", 0, true, {14, 3, kUnknownCost, 0, 0}, 2, 2},
      {"the answer as hint", 0, false, {2, 2, kUnknownCost, 0, 0}, 2, 2},
      {"a poor hint", 0, false, {5, 2, kUnknownCost, 0, 0}, 2, 2},
      {"a hint outside the columns", 0, false, {19, 2, kUnknownCost, 0, 0}, 2, 2},
      {"a straight hint", 0, false, {0, 0, kUnknownCost, 1, 0}, 2, 2},
      {"penalty, no hint", 2, false, {}, 10, 2},
      {"penalty, a later equal hint", 2, false, {10, 4, kUnknownCost, 0, 0}, 10, 2},
      {"penalty, a dearer hint", 2, false, {6, 2, kUnknownCost, 0, 0}, 10, 2},
  };
  for (const Case& c : cases) {
    std::uint64_t visited = 0;
    const PatchAssignment* hint = c.hint.is_set() ? &c.hint : nullptr;
    const PatchAssignment a =
        search_best_patch(level, 10, 0, 8, c.offset_penalty, c.initial, visited, hint);
    EXPECT_EQ(a.straight, 0) << c.why;
    EXPECT_EQ(a.x, c.x) << c.why;
    EXPECT_EQ(a.y, c.y) << c.why;
    EXPECT_EQ(a.cost, c.offset_penalty * (c.x > 10 ? c.x - 10 : 10 - c.x)) << c.why;
    EXPECT_EQ(visited, 3u * 17u) << c.why;  // rows 2 … 4, columns 2 … 18
  }
}

}  // namespace
}  // namespace tunsel::fill::synthesis
