/*
 * Checks that CoverageAccumulator turns 8-bit ink planes into ink use per plane and total ink per
 * pixel. Planes go in through add_band as a band of width by rows, and raise integer counters that
 * the tests read directly or through totals and colorant_coverage, which scale them to fractions
 * of full ink and of the area. The tests set the limit before the first band, because pixels over
 * it are counted as bands arrive. Expected values come from hand-worked flat planes, or from plain
 * loops over seeded random pages.
 */
#include "tunsel/coverage.h"

#include <random>

#include <gtest/gtest.h>

namespace tunsel {
namespace {

using Planes = std::vector<std::vector<std::uint8_t>>;

// Gives each plane one value repeated for the whole area. All pixels then share the same total, so
// the area over the limit can only come out as 0 or 1.
Planes flat_planes(std::initializer_list<std::uint8_t> values, std::size_t pixels) {
  Planes planes;
  for (std::uint8_t v : values) planes.emplace_back(pixels, v);
  return planes;
}

TEST(CoverageAccumulator, CountsFlatBands) {
  struct Case {
    const char* name;
    std::initializer_list<std::uint8_t> values;  // one flat value per plane
    double limit_percent;
    double max_total_ink;
    double area_over_limit;
  };
  // Plane values add up in units of 1/255 ink, so 300 percent is 765 units. Three full planes make
  // exactly 765 and pass; a fourth plane at 1 makes 766 and puts the whole area over the limit.
  const Case cases[] = {
      {"single ink stays within one ink", {255}, 300, 1.0, 0.0},
      {"total equal to the limit is not over it", {255, 255, 255}, 300, 3.0, 0.0},
      {"one unit above the limit is over it", {255, 255, 255, 1}, 300, 766.0 / 255, 1.0},
      {"four full inks", {255, 255, 255, 255}, 300, 4.0, 1.0},
      {"limit 280 percent is 714", {255, 255, 204}, 280, 714.0 / 255, 0.0},
      {"limit 280 percent, one above", {255, 255, 205}, 280, 715.0 / 255, 1.0},
      {"unprinted", {0, 0, 0, 0}, 300, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Planes planes = flat_planes(c.values, 12);
    CoverageAccumulator acc(planes.size());
    acc.set_total_ink_limit_percent(c.limit_percent);
    acc.add_band(planes, 4, 3);
    EXPECT_EQ(acc.pixel_count, 12u);
    const CoverageTotals totals = acc.totals();
    EXPECT_DOUBLE_EQ(totals.max_total_ink, c.max_total_ink);
    // Both limits used here are whole numbers of units, 765 and 714, so the fraction survives the
    // conversion. A limit of 250 percent becomes 637 units, about 2.498 inks, and would not fit
    // this check.
    EXPECT_DOUBLE_EQ(totals.total_ink_limit, c.limit_percent / 100);
    EXPECT_DOUBLE_EQ(totals.area_over_limit, c.area_over_limit);
  }
}

TEST(CoverageAccumulator, MeanAndAreaPerColorant) {
  ColorantTable table;
  Planes planes = flat_planes({1, 0, 255, 0}, 10);
  planes[3][0] = 255;  // Black on one pixel of ten
  CoverageAccumulator acc(4);
  acc.add_band(planes, 5, 2);
  const auto coverage = acc.colorant_coverage(table.colorants());
  ASSERT_EQ(coverage.size(), 4u);
  EXPECT_EQ(coverage[0].name, "Cyan");
  // Area counts a pixel as inked at any nonzero value, so 1 of 255 on each pixel is full area with
  // a mean of only 1/255.
  EXPECT_DOUBLE_EQ(coverage[0].area, 1.0);
  EXPECT_DOUBLE_EQ(coverage[0].mean, 1.0 / 255);
  EXPECT_DOUBLE_EQ(coverage[1].area, 0.0);
  EXPECT_DOUBLE_EQ(coverage[2].mean, 1.0);
  EXPECT_EQ(coverage[3].name, "Black");
  EXPECT_DOUBLE_EQ(coverage[3].area, 0.1);
  // One full pixel among ten gives 255 / (10 × 255) = 0.1, equal to the area because the inked
  // pixel is solid.
  EXPECT_DOUBLE_EQ(coverage[3].mean, 0.1);
}

// With no pixels counted, mean and area would be 0 / 0. They must come out as 0, and a NaN would
// fail these comparisons. The limit of 3.0 is the default of 300 percent, as no setter is called.
TEST(CoverageAccumulator, EmptyAccumulatorGivesZeros) {
  ColorantTable table;
  const CoverageAccumulator acc(4);
  for (const CoverageJson& c : acc.colorant_coverage(table.colorants())) {
    EXPECT_EQ(c.mean, 0.0);
    EXPECT_EQ(c.area, 0.0);
  }
  EXPECT_EQ(acc.totals().max_total_ink, 0.0);
  EXPECT_EQ(acc.totals().area_over_limit, 0.0);
  EXPECT_EQ(acc.totals().total_ink_limit, 3.0);
}

// The sums are exact integers, so the page may be cut into bands of any height.
TEST(CoverageAccumulator, BandHeightDoesNotChangeTheResult) {
  const std::uint32_t width = 37, height = 101;
  const std::size_t inks = 6;
  std::mt19937 random(7);
  Planes page(inks, std::vector<std::uint8_t>(width * height));
  for (auto& plane : page) {
    // About a third of the values are forced to zero, so the inked pixel counts differ from the
    // pixel count.
    for (auto& v : plane) v = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(random());
  }
  auto count_in_bands = [&](std::uint32_t band_rows) {
    CoverageAccumulator acc(inks);
    for (std::uint32_t top = 0; top < height; top += band_rows) {
      // The last band may be shorter: 101 rows in bands of 16 leave 5, and in bands of 50 leave 1.
      const std::uint32_t rows = std::min(band_rows, height - top);
      Planes band;
      for (const auto& plane : page) {
        band.emplace_back(plane.begin() + top * width, plane.begin() + (top + rows) * width);
      }
      acc.add_band(band, width, rows);
    }
    return acc;
  };
  const CoverageAccumulator whole = count_in_bands(height);
  for (std::uint32_t rows : {1u, 16u, 50u}) {
    const CoverageAccumulator banded = count_in_bands(rows);
    EXPECT_EQ(banded.ink_sums, whole.ink_sums);
    EXPECT_EQ(banded.inked_pixels, whole.inked_pixels);
    EXPECT_EQ(banded.pixel_count, whole.pixel_count);
    EXPECT_EQ(banded.max_total_ink, whole.max_total_ink);
    EXPECT_EQ(banded.over_limit_pixels, whole.over_limit_pixels);
  }
  // A reference count over the whole page.
  std::uint64_t over = 0;
  std::uint32_t largest = 0;
  for (std::size_t j = 0; j < width * height; ++j) {
    std::uint32_t t = 0;
    for (const auto& plane : page) t += plane[j];
    largest = std::max(largest, t);
    // 765 is the default limit in units, which count_in_bands leaves unchanged.
    over += t > 765 ? 1 : 0;
  }
  EXPECT_EQ(whole.max_total_ink, largest);
  EXPECT_EQ(whole.over_limit_pixels, over);
}

// The counting kernel works 16 pixels a step with narrow lanes it widens in blocks; a plain
// count per pixel must agree on row widths around those steps and blocks, on plane counts
// around the narrow-lane bound, and at limits that every or no total passes.
TEST(CoverageAccumulator, CountsAgreeWithAPlainCountPerPixel) {
  struct Case {
    std::uint32_t width, rows;
    // Total ink takes in all the planes given, while sums and inked pixels are kept just for the
    // first `counted` of them.
    std::size_t planes, counted;
    std::uint32_t limit;
    int density;  // one pixel in `density` is zero
  };
  // The width 4081 is 255 × 16 + 1, one pixel past 255 full steps. With 128 planes the highest
  // total is 32640, below the signed 16-bit maximum of 32767; with 129 it is 32895, above it.
  const Case cases[] = {
      {1, 3, 1, 1, 0, 3},          {15, 2, 4, 4, 765, 3},       {16, 2, 5, 5, 300, 2},
      {17, 3, 6, 4, 765, 4},       {4081, 2, 2, 2, 255, 50},    {70000, 1, 1, 1, 100, 1000000},
      {33, 2, 129, 129, 20000, 5}, {40, 2, 128, 128, 32766, 2}, {31, 2, 3, 3, 4294967295u, 2},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.rows << ", " << c.planes << " planes");
    const std::size_t pixels = std::size_t{c.width} * c.rows;
    Planes planes(c.planes, std::vector<std::uint8_t>(pixels));
    for (auto& plane : planes) {
      for (auto& v : plane) {
        // The second draw gives 1 to 255, so zeros come from the density draw alone.
        v = random() % c.density == 0 ? 0 : static_cast<std::uint8_t>(1 + random() % 255);
      }
    }
    if (c.planes >= 128) {
      for (auto& plane : planes) plane[pixels / 2] = 255;  // the highest total there is
    }
    CoverageAccumulator acc(c.counted);
    // Set directly in units, since limits such as 4294967295 are meant as raw counter values
    // rather than percentages.
    acc.total_ink_limit = c.limit;
    acc.add_band(planes, c.width, c.rows);

    std::vector<std::uint64_t> sums(c.counted), inked(c.counted);
    std::uint64_t over = 0;
    std::uint32_t largest = 0;
    for (std::size_t j = 0; j < pixels; ++j) {
      std::uint32_t t = 0;
      for (std::size_t k = 0; k < c.planes; ++k) {
        t += planes[k][j];
        if (k < c.counted) {
          sums[k] += planes[k][j];
          inked[k] += planes[k][j] != 0 ? 1 : 0;
        }
      }
      largest = std::max(largest, t);
      over += t > c.limit ? 1 : 0;
    }
    EXPECT_EQ(acc.ink_sums, sums);
    EXPECT_EQ(acc.inked_pixels, inked);
    EXPECT_EQ(acc.max_total_ink, largest);
    EXPECT_EQ(acc.over_limit_pixels, over);
    EXPECT_EQ(acc.pixel_count, pixels);
  }
}

TEST(CoverageAccumulator, LimitFromPercent) {
  EXPECT_EQ(total_ink_limit_from_percent(300), 765u);
  EXPECT_EQ(total_ink_limit_from_percent(280), 714u);
  // 250 percent is 637.5 units and is rounded down. Totals are whole numbers, so 638 is still the
  // first one over the limit.
  EXPECT_EQ(total_ink_limit_from_percent(250), 637u);
  EXPECT_EQ(total_ink_limit_from_percent(100), 255u);
  // Out-of-range percentages are clamped to the ends of the unsigned 32-bit range instead of
  // wrapping.
  EXPECT_EQ(total_ink_limit_from_percent(-5), 0u);
  EXPECT_EQ(total_ink_limit_from_percent(1e300), 4294967295u);
}

}  // namespace
}  // namespace tunsel
