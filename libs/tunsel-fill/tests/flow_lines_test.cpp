#include "tunsel-fill/flow_lines.h"

#include <vector>

#include <gtest/gtest.h>

namespace tunsel::fill {
namespace {

constexpr std::uint32_t kWidth = 24;
constexpr std::uint32_t kBand = 4;
constexpr std::uint32_t kKnown = 12;

// A dark area left of an edge at column edge(k) in known row k, light to its right; the band
// rows are zero.
std::vector<std::uint8_t> edge_image(std::uint32_t known, auto edge) {
  std::vector<std::uint8_t> f(std::size_t{kWidth} * (kBand + known) * 3, 0);
  for (std::uint32_t k = 0; k < known; ++k) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint8_t v = static_cast<int>(x) <= edge(k) ? 20 : 220;
      for (int c = 0; c < 3; ++c) f[(std::size_t{kBand + k} * kWidth + x) * 3 + c] = v;
    }
  }
  return f;
}

FlowParameters parameters() {
  return FlowParameters{
      .map_rows = kBand + 8, .track_rows = 8, .min_points = 5, .peak_threshold = 60};
}

TEST(FlowLines, TiltedEdgeFitsSlopeOneAndBendsTheBandRows) {
  const auto f = edge_image(kKnown, [](std::uint32_t k) { return 8 + static_cast<int>(k); });
  const auto lines = find_flow_lines(f, kWidth, kBand + kKnown, kBand, 3, parameters());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(static_cast<long long>(lines[0].slope), 65536);
  EXPECT_EQ(static_cast<long long>(lines[0].curvature), 0);
  EXPECT_EQ(static_cast<long long>(lines[0].x0), 8 * 65536 + 32768);

  const auto maps = flow_segment_statistics(f, kWidth, kBand + kKnown, kBand, 3, parameters());
  ASSERT_TRUE(maps);
  // In the band row next to the edge (t = −1) the columns at the line are carried one to the
  // left, so band column 7 copies edge-row column 8.
  const std::uint32_t* inverse = maps->inverse.data() + (kBand - 1) * kWidth;
  EXPECT_EQ(inverse[7], 8u);
  EXPECT_EQ(inverse[8], 9u);
  // The first known row is the identity.
  for (std::uint32_t x = 0; x < kWidth; ++x) EXPECT_EQ(maps->inverse[kBand * kWidth + x], x);
}

TEST(FlowLines, VerticalEdgeMapsEveryRowToItself) {
  const auto f = edge_image(kKnown, [](std::uint32_t) { return 10; });
  const auto maps = flow_segment_statistics(f, kWidth, kBand + kKnown, kBand, 3, parameters());
  ASSERT_TRUE(maps);
  for (std::uint32_t o = 0; o < maps->rows; ++o) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      EXPECT_EQ(maps->forward[o * kWidth + x], x);
      EXPECT_EQ(maps->inverse[o * kWidth + x], x);
    }
  }
}

TEST(FlowLines, JumpOfThreeColumnsEndsTheTrack) {
  // Straight down for six rows, then three columns over: the track ends before the jump and
  // its six points fit slope 0. A jump of two columns is followed and spoils the fit.
  const auto jump3 = edge_image(kKnown, [](std::uint32_t k) { return k < 6 ? 10 : 13; });
  const auto lines = find_flow_lines(jump3, kWidth, kBand + kKnown, kBand, 3, parameters());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(static_cast<long long>(lines[0].slope), 0);

  const auto jump2 = edge_image(kKnown, [](std::uint32_t k) { return k < 6 ? 10 : 12; });
  const auto followed = find_flow_lines(jump2, kWidth, kBand + kKnown, kBand, 3, parameters());
  EXPECT_TRUE(followed.empty() || followed[0].slope != 0);

  // Without an edge point in the next row after only four rows, nothing is left.
  const auto short_track = edge_image(kKnown, [](std::uint32_t k) { return k < 4 ? 10 : 16; });
  EXPECT_TRUE(find_flow_lines(short_track, kWidth, kBand + kKnown, kBand, 3, parameters()).empty());
}

TEST(FlowLines, FivePointsFitSlopeOnlySixFitCurvature) {
  const std::vector<std::int64_t> k5 = {0, 1, 2, 3, 4}, e5 = {0, 0, 1, 2, 4};
  const auto five = fit_flow_line(k5, e5, 0);
  ASSERT_TRUE(five);
  // (65536 A + S2 / 2) / S2 with A = 24, S2 = 30.
  EXPECT_EQ(static_cast<long long>(five->slope), 52429);
  EXPECT_EQ(static_cast<long long>(five->curvature), 0);

  const std::vector<std::int64_t> k6 = {0, 1, 2, 3, 4, 5}, e6 = {0, 0, 1, 2, 4, 6};
  const auto six = fit_flow_line(k6, e6, 0);
  ASSERT_TRUE(six);
  EXPECT_GT(static_cast<long long>(six->curvature), 0);

  // Steeper than two columns per row, or scattered, gives no line.
  const std::vector<std::int64_t> steep = {0, 3, 6, 9, 12};
  EXPECT_FALSE(fit_flow_line(k5, steep, 0));
  const std::vector<std::int64_t> scattered = {0, 2, -1, 2, 0};
  EXPECT_FALSE(fit_flow_line(k5, scattered, 0));
}

}  // namespace
}  // namespace tunsel::fill
