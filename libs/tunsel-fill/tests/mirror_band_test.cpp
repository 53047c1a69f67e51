/*
 * Checks which known row each mirrored band row copies. The helper fills every known row with its
 * own index, so the first byte of an output row names its source.
 */
#include "tunsel-fill/mirror_band.h"

#include <vector>

#include <gtest/gtest.h>

namespace tunsel::fill {
namespace {

// Known rows hold their own index, two channels a pixel, so every band row names its source.
std::vector<std::uint32_t> mirrored_rows(std::uint32_t known, std::uint32_t band) {
  constexpr std::uint32_t kWidth = 3;
  std::vector<std::uint8_t> samples;
  // The index is stored in one byte, so sources stay distinct only up to 256 known rows.
  for (std::uint32_t y = 0; y < known; ++y) samples.insert(samples.end(), kWidth * 2, y);
  const auto out = mirror_band(PixelView{samples, 2, kWidth, known}, band);
  EXPECT_EQ(out.size(), std::size_t{band} * kWidth * 2);
  std::vector<std::uint32_t> rows;
  for (std::uint32_t j = 0; j < band; ++j) rows.push_back(out[std::size_t{j} * kWidth * 2]);
  return rows;
}

TEST(MirrorBand, ReflectsFromTheEdgeAndTurnsAtBothEnds) {
  struct Case {
    std::uint32_t known, band;
    std::vector<std::uint32_t> rows;  // outermost first
  };
  // Read each list from its end, the row next to the edge: 3 known rows give 0, 1, 2, then 2, 1,
  // 0, then 0 again, a period of twice the known rows.
  const Case cases[] = {
      {3, 7, {0, 0, 1, 2, 2, 1, 0}},       {1, 4, {0, 0, 0, 0}}, {2, 2, {1, 0}}, {4, 1, {0}},
      {2, 9, {0, 0, 1, 1, 0, 0, 1, 1, 0}}, {5, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mirrored_rows(c.known, c.band), c.rows) << c.known << " known, band " << c.band;
  }
}

}  // namespace
}  // namespace tunsel::fill
