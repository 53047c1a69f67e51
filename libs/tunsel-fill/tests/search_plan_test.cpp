#include "tunsel-fill/search_plan.h"

#include <gtest/gtest.h>

#include "tunsel-fill/limits.h"

namespace tunsel::fill {
namespace {

TEST(SearchPlan, CountsCoarsestPositionsAndNarrowsToTheBudget) {
  struct Case {
    const char* what;
    std::uint32_t width, known, band;
    bool synthesizes, narrowed;
    std::uint32_t levels, range;
    std::uint64_t positions;
  };
  const Case cases[] = {
      // 1595 band pixels × 11 rows × 97 columns × 4 passes at the fourth level.
      {"A4 top band, 3 mm", 2552, 142, 36, true, false, 4, 48, 6807460},
      // 4785 × 11 × 97 × 4.
      {"10 mm band", 2552, 142, 119, true, false, 4, 48, 20422380},
      // One level, both orientations: 2552 × 136 rows × 8 per column; 24 columns fit.
      {"0.1 mm band", 2552, 142, 1, true, true, 1, 11, 2552ull * 136 * 23 * 8},
      // The gate's test of the 10 mm band: 76560 pixels × 5 rows × 4 per column.
      {"gate test under 119 rows", 2552, 23, 119, true, true, 2, 21, 76560ull * 5 * 43 * 4},
      // 4960 × 994 × 8 per column: not even one column fits.
      {"2 rows over 1000", 2480, 1000, 2, false, false, 1, 384, 0},
      {"no band", 2480, 1000, 0, false, false, 0, 0, 0},
      {"2r >= width", 6, 100, 4, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const SearchPlan plan = plan_search(c.width, c.known, c.band, kBleedFillOptions);
    EXPECT_EQ(plan.synthesizes, c.synthesizes) << c.what;
    EXPECT_EQ(plan.narrowed, c.narrowed) << c.what;
    EXPECT_EQ(plan.levels, c.levels) << c.what;
    if (c.synthesizes) {
      EXPECT_EQ(plan.search_range, c.range) << c.what;
    }
    EXPECT_EQ(plan.candidate_positions, c.positions) << c.what;
    EXPECT_LE(plan.candidate_positions, limits::kMaxCoarseCandidatePositions) << c.what;
  }
}

}  // namespace
}  // namespace tunsel::fill
