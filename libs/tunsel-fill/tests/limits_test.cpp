// The smallest inputs that reach each limit of the fill engine.
#include "tunsel-fill/limits.h"

#include <vector>

#include <gtest/gtest.h>

#include "tunsel-fill/flow_lines.h"
#include "tunsel-fill/search_plan.h"

namespace tunsel::fill {
namespace {

TEST(FillLimits, CoarseSearchBudgetHoldsExactlyAtItsEdge) {
  // Width 8 leaves 8 − 2r = 2 candidate columns; one band row, both orientations, 4 passes:
  // 8 pixels × (d − 6) rows × 2 × 2 × 4 = 128 (d − 6) positions, 2^26 at d = 524294.
  const SearchPlan at_edge = plan_search(8, 524294, 1, kBleedFillOptions);
  EXPECT_TRUE(at_edge.synthesizes);
  EXPECT_FALSE(at_edge.narrowed);
  EXPECT_EQ(at_edge.candidate_positions, limits::kMaxCoarseCandidatePositions);
  // One row more: even one column either side is over, and 2r + 1 is the floor, so the band
  // is mirrored.
  const SearchPlan past = plan_search(8, 524295, 1, kBleedFillOptions);
  EXPECT_FALSE(past.synthesizes);
  EXPECT_EQ(past.candidate_positions, 0u);
}

TEST(FillLimits, FlowTracksStopAtTheTrackedRowLimit) {
  // A vertical edge for the first kMaxFlowTrackRows rows that then leans two columns a row:
  // tracked past the limit, the lean would spoil the fit (80 columns off at the end); at the
  // limit the line stays vertical.
  constexpr std::uint32_t kWidth = 128, kBand = 2;
  const std::uint32_t known = limits::kMaxFlowTrackRows + 40;
  std::vector<std::uint8_t> f(std::size_t{kWidth} * (known + kBand) * 3, 0);
  for (std::uint32_t k = 0; k < known; ++k) {
    const std::uint32_t edge =
        k < limits::kMaxFlowTrackRows ? 10 : 10 + 2 * (k - limits::kMaxFlowTrackRows);
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c)
        f[(std::size_t{kBand + k} * kWidth + x) * 3 + c] = x <= edge ? 0 : 200;
    }
  }
  const FlowParameters p{.map_rows = 8, .track_rows = known, .min_points = 5, .peak_threshold = 60};
  const auto lines = find_flow_lines(f, kWidth, known + kBand, kBand, 3, p);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(static_cast<long long>(lines[0].slope), 0);
  EXPECT_EQ(static_cast<long long>(lines[0].curvature), 0);
}

}  // namespace
}  // namespace tunsel::fill
