// The separation outputs' band pass: the parallel pass over a band's row ranges gives the
// one-thread pass byte for byte and count for count, and both equal the strips and counts
// made the plain way (each plane through PackBits row by row, the composite interleaved
// whole, the coverage counted pixel by pixel).
#include "separations/separation_band_pass.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "tunsel/tiff_write.h"

namespace tunsel::separations {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Planes with long runs, short runs, noise, empty stretches and repeated rows, as rendered
// pages have.
BandPlanes make_band(std::uint32_t width, std::uint32_t rows, std::size_t inks, unsigned seed) {
  std::mt19937 random(seed);
  BandPlanes band;
  band.width = width;
  band.rows = rows;
  band.planes.resize(inks);
  for (std::size_t k = 0; k < inks; ++k) {
    Bytes& plane = band.planes[k];
    plane.resize(std::size_t{width} * rows);
    std::uint8_t value = 0;
    for (std::size_t j = 0; j < plane.size(); ++j) {
      const unsigned pick = random() % 64;
      if (pick == 0) value = static_cast<std::uint8_t>(random());
      if (pick == 1) value = 0;
      if (pick == 2) value = 255;
      plane[j] = pick < 8 ? static_cast<std::uint8_t>(random()) : value;
    }
    // Rows that repeat the row above: in every plane, in every other plane only, or in the
    // process planes only.
    for (std::uint32_t y = 1; y < rows; ++y) {
      if (y % 4 == 1 || (y % 7 == 3 && k % 2 == 0) || (y % 9 == 5 && k < 4)) {
        std::copy_n(plane.begin() + (y - 1) * width, width, plane.begin() + y * width);
      }
    }
  }
  return band;
}

Bytes joined(std::span<const std::span<const std::uint8_t>> pieces) {
  Bytes out;
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

Bytes rows_through_packbits(std::span<const std::uint8_t> strip, std::size_t row, bool packbits) {
  if (!packbits) return Bytes(strip.begin(), strip.end());
  Bytes out;
  for (std::size_t start = 0; start < strip.size(); start += row)
    packbits_encode(strip.subspan(start, row), out);
  return out;
}

struct Made {
  std::vector<Bytes> strips;  // files, then the composite
  CoverageAccumulator coverage{6};
};

void expect_same(const Made& a, const Made& b) {
  EXPECT_EQ(a.strips, b.strips);
  EXPECT_EQ(a.coverage.ink_sums, b.coverage.ink_sums);
  EXPECT_EQ(a.coverage.inked_pixels, b.coverage.inked_pixels);
  EXPECT_EQ(a.coverage.pixel_count, b.coverage.pixel_count);
  EXPECT_EQ(a.coverage.max_total_ink, b.coverage.max_total_ink);
  EXPECT_EQ(a.coverage.over_limit_pixels, b.coverage.over_limit_pixels);
}

TEST(SeparationBandPass, ParallelPassEqualsOneThreadAndThePlainWay) {
  const std::vector<Colorant> colorants = [] {
    std::vector<Colorant> out(6);
    out[4].spot = true;
    out[4].cmyk = {0.1f, 0.9f, 0.3f, 0.05f};
    out[5].spot = true;
    out[5].cmyk = {0.7f, 0.0f, 0.2f, 0.4f};
    return out;
  }();
  // Two bands of one page, the second shorter, so the pass reuses what the first grew.
  const std::vector<BandPlanes> bands = {make_band(1001, 64, 6, 1), make_band(1001, 23, 6, 2)};
  struct Case {
    bool packbits, composite, spots;
    std::size_t files;
  };
  for (const Case c :
       {Case{true, true, true, 6}, Case{true, true, true, 5}, Case{true, true, false, 4},
        Case{false, true, true, 6}, Case{false, true, false, 4}, Case{true, false, false, 6},
        Case{false, false, false, 3}}) {
    SCOPED_TRACE(::testing::Message() << "packbits " << c.packbits << " composite " << c.composite
                                      << " spots " << c.spots);
    const std::span<const Colorant> inks(colorants.data(), c.spots ? 6 : 4);
    const auto run = [&](bool parallel, int threads) {
      Made made;
      made.coverage.set_total_ink_limit_percent(250);
      SeparationBandPass pass(c.files, c.composite, c.packbits, ink_visibility(inks, {}));
      tbb::task_arena arena(threads);
      for (BandPlanes band : bands) {
        band.planes.resize(inks.size());
        arena.execute([&] { pass.run(band, made.coverage, parallel); });
        for (std::size_t i = 0; i < pass.strips(); ++i)
          made.strips.push_back(joined(pass.file_strip(i)));
        if (c.composite) made.strips.push_back(joined(pass.composite_strip()));
      }
      return made;
    };
    const Made one = run(false, 1);
    expect_same(run(true, 8), one);
    expect_same(run(true, 3), one);

    Made plain;
    plain.coverage.set_total_ink_limit_percent(250);
    for (BandPlanes band : bands) {
      band.planes.resize(inks.size());
      const std::size_t files = std::min(c.files, band.planes.size());
      for (std::size_t i = 0; i < files; ++i)
        plain.strips.push_back(rows_through_packbits(band.planes[i], band.width, c.packbits));
      if (c.composite) {
        Bytes cmyk;
        interleave_cmyk(ink_visibility(inks, {}), band.planes, cmyk);
        if (!c.spots) {  // the process planes side by side, independent of the transpose
          for (std::size_t j = 0; j < band.planes[0].size(); ++j)
            for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(cmyk[j * 4 + k], band.planes[k][j]);
        }
        plain.strips.push_back(rows_through_packbits(cmyk, band.width * 4, c.packbits));
      }
      for (std::size_t j = 0; j < band.planes[0].size(); ++j) {
        std::uint32_t total = 0;
        for (std::size_t k = 0; k < band.planes.size(); ++k) {
          const std::uint8_t v = band.planes[k][j];
          plain.coverage.ink_sums[k] += v;
          plain.coverage.inked_pixels[k] += v != 0 ? 1 : 0;
          total += v;
        }
        plain.coverage.max_total_ink = std::max(plain.coverage.max_total_ink, total);
        plain.coverage.over_limit_pixels += total > plain.coverage.total_ink_limit ? 1 : 0;
      }
      plain.coverage.pixel_count += band.planes[0].size();
    }
    expect_same(one, plain);
  }
}

}  // namespace
}  // namespace tunsel::separations
