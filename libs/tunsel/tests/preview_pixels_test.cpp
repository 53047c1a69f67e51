#include "tunsel/preview_pixels.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "preview/spot_fold.h"

namespace tunsel {
namespace {

using Planes = std::vector<std::vector<std::uint8_t>>;
using Bytes = std::vector<std::uint8_t>;

ColorantTable table_with_spots(std::initializer_list<std::array<float, 4>> spots) {
  ColorantTable table;
  int n = 0;
  for (const auto& cmyk : spots) table.find_or_add_colorant("Spot " + std::to_string(++n), cmyk);
  return table;
}

// One pixel, one value per plane.
Planes pixel(std::initializer_list<std::uint8_t> values) {
  Planes planes;
  for (std::uint8_t v : values) planes.push_back({v});
  return planes;
}

TEST(PreviewPixels, MixWithBlackRoundsExactly) {
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t k = 0; k < 256; ++k) {
      const double exact = (255.0 - a) * (255.0 - k) / 255.0;
      ASSERT_EQ(mix_with_black(a, k), static_cast<std::uint32_t>(std::floor(exact + 0.5)))
          << a << " " << k;
    }
  }
}

TEST(PreviewPixels, PixelFormatsPutRedGreenBlueInTheirPlaces) {
  // C = 255 only: the pixel is (0, 255, 255).
  const Bytes cmyk = {255, 0, 0, 0};
  struct Case {
    PixelFormat format;
    Bytes expected;
  };
  const Case cases[] = {
      {PixelFormat::Rgb, {0, 255, 255}},
      {PixelFormat::Rgba, {0, 255, 255, 255}},
      {PixelFormat::Bgra, {255, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    Bytes out(bytes_per_pixel(c.format), 0);
    cmyk_to_rgb_simple(cmyk, out, c.format);
    EXPECT_EQ(out, c.expected);
    Bytes direct(bytes_per_pixel(c.format), 0);
    composite_to_rgb(pixel({255, 0, 0, 0}), {true, true, true, true}, direct, c.format);
    EXPECT_EQ(direct, c.expected);
  }
}

TEST(PreviewPixels, HiddenBlackLeavesTheComplementOfTheOtherInks) {
  Bytes out(3);
  composite_to_rgb(pixel({10, 20, 30, 200}), {true, true, true, false}, out, PixelFormat::Rgb);
  EXPECT_EQ(out, (Bytes{245, 235, 225}));
}

TEST(PreviewPixels, InterleaveFoldsVisibleSpots) {
  const ColorantTable table = table_with_spots({{0, 1, 0, 0}, {0, 0, 0, 0.5f}});
  // Process only: the bytes are the planes.
  Bytes out;
  interleave_cmyk_planes_default(ColorantTable().colorants(), pixel({1, 2, 3, 4}), out);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4}));

  struct Case {
    const char* name;
    std::initializer_list<std::uint8_t> planes;
    std::vector<std::uint16_t> hidden;
    Bytes expected;
  };
  const Case cases[] = {
      // Magenta at 50 % under a full spot of pure magenta: 1 − 0.5 × 0 = 1 → 255.
      {"spot darkens its channel", {0, 128, 0, 0, 255, 0}, {}, {0, 255, 0, 0}},
      // Half a spot of (0, 0, 0, 0.5): h = 1 − 0.5 × 0.5 = 0.75 → 0.25 × 255 + 0.5 = 64.
      {"half a half-black spot", {0, 0, 0, 0, 0, 128}, {}, {0, 0, 0, 64}},
      {"hidden spot adds nothing", {9, 8, 7, 6, 255, 255}, {4, 5}, {9, 8, 7, 6}},
      {"hidden process ink reads as 0", {9, 8, 7, 6, 0, 0}, {0, 3}, {0, 8, 7, 0}},
      {"hidden process with a visible spot", {0, 200, 0, 0, 255, 0}, {1}, {0, 255, 0, 0}},
      {"unknown hidden index is ignored", {9, 8, 7, 6, 0, 0}, {77}, {9, 8, 7, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    interleave_cmyk_planes(table.colorants(), pixel(c.planes), c.hidden, out);
    EXPECT_EQ(out, c.expected);
  }
}

// The parallel fold over a band gives what the per-pixel formula gives.
TEST(PreviewPixels, InterleaveOfALargeBandMatchesTheFormula) {
  const ColorantTable table = table_with_spots({{0.1f, 0.9f, 0, 0}, {0, 0.3f, 1, 0.2f}});
  std::mt19937 random(3);
  Planes band(6, Bytes(50000));
  for (auto& plane : band) {
    for (auto& v : plane) v = static_cast<std::uint8_t>(random());
  }
  Bytes out;
  interleave_cmyk_planes_default(table.colorants(), band, out);
  ASSERT_EQ(out.size(), 4 * band[0].size());
  for (std::size_t j = 0; j < band[0].size(); j += 997) {
    for (std::size_t k = 0; k < 4; ++k) {
      float h = 1.0f - band[k][j] / 255.0f;
      for (std::size_t s = 4; s < 6; ++s) h *= 1.0f - (band[s][j] / 255.0f) * table[s].cmyk[k];
      const float ink = std::min(1.0f, std::max(0.0f, 1.0f - h));
      ASSERT_EQ(out[j * 4 + k], static_cast<std::uint8_t>(ink * 255.0f + 0.5f));
    }
  }
}

// Every vector form (the 128-bit table form, the 256-bit form where the processor runs it, and
// the one chosen at run time) must give the scalar fold's bytes for every plate value, spot
// count, hidden process ink and run length (the vector loops' tails included).
TEST(PreviewPixels, VectorFoldsMatchTheScalarFoldOnEveryByte) {
  using Fold = void (*)(const CmykSources&, std::size_t, std::size_t, std::uint8_t*);
  std::vector<std::pair<const char*, Fold>> forms = {{"sse2", preview::fold_spots_sse2},
                                                     {"chosen", preview::fold_spots}};
#if defined(__x86_64__) || defined(__i386__)
  if (preview::fold_spots_avx2_available() && __builtin_cpu_supports("avx2")) {
    forms.emplace_back("avx2", preview::fold_spots_avx2);
  }
#endif
  const std::vector<std::array<float, 4>> equivalents = {
      {0.1f, 0.9f, 0, 0}, {0, 0.3f, 1, 0.2f}, {1, 1, 1, 1}, {0.333f, 0.0f, 0.77f, 0.5f}};
  std::mt19937 random(11);
  Planes band(4 + equivalents.size(), Bytes(4099));
  for (auto& plane : band) {
    for (std::size_t j = 0; j < plane.size(); ++j) {
      // Every value appears on its own in the first 256 pixels, then random ones, then flat
      // stretches where groups of pixels repeat the ones before (or not, in one plate only).
      plane[j] = static_cast<std::uint8_t>(j < 256 ? j : j < 2048 ? random() : j / 61 * 7);
    }
  }
  band[6][3000] ^= 1;
  std::ranges::reverse(band[5]);
  for (std::size_t spots = 1; spots <= equivalents.size(); ++spots) {
    for (unsigned hidden = 0; hidden < 16; hidden += 5) {
      CmykSources sources;
      for (std::size_t k = 0; k < 4; ++k) {
        sources.process[k] = (hidden >> k & 1u) != 0 ? nullptr : band[k].data();
      }
      std::vector<std::vector<std::array<float, 4>>> tables;
      for (std::size_t s = 0; s < spots; ++s)
        tables.push_back(preview::spot_transmission(equivalents[s]));
      for (std::size_t s = 0; s < spots; ++s) {
        sources.spots.push_back({band[4 + s].data(), equivalents[s], tables[s].data()});
      }
      for (const std::size_t first : {std::size_t{0}, std::size_t{3}, std::size_t{3093}}) {
        const std::size_t count = band[0].size() - first;
        Bytes expected(count * 4);
        preview::fold_spots_reference(sources, first, count, expected.data());
        for (const auto& [name, fold] : forms) {
          Bytes got(count * 4);
          fold(sources, first, count, got.data());
          ASSERT_EQ(got, expected)
              << name << ": " << spots << " spots, hidden mask " << hidden << ", from " << first;
        }
      }
    }
  }
}

// A row made over the row above's bytes must equal the row made afresh, wherever its
// changes lie: none, the first or last pixel, one plate only, a hidden plate, a whole row.
TEST(PreviewPixels, RowBelowMatchesTheRowMadeAfresh) {
  const ColorantTable table = table_with_spots({{0.1f, 0.9f, 0, 0}, {0, 0.3f, 1, 0.2f}});
  for (const std::size_t width : {std::size_t{37}, std::size_t{200}}) {
    // Rows: 0 random; 1 as 0; 2 first pixel of plate 0; 3 last pixel of the last spot;
    // 4 a stretch in plate 5 (hidden below); 5 one pixel of plate 2 in the middle; 6 random.
    std::mt19937 random(static_cast<unsigned>(width));
    const std::size_t rows = 7;
    Planes band(6, Bytes(width * rows));
    for (auto& plane : band) {
      for (std::size_t j = 0; j < width; ++j) plane[j] = static_cast<std::uint8_t>(random());
      for (std::size_t y = 1; y < rows; ++y)
        std::copy_n(plane.begin() + (y - 1) * width, width, plane.begin() + y * width);
      for (std::size_t j = 0; j < width; ++j)
        plane[6 * width + j] = static_cast<std::uint8_t>(random());
    }
    band[0][2 * width] ^= 0x55;
    band[5][4 * width - 1] ^= 1;
    for (std::size_t j = width / 3; j < width / 2; ++j) band[5][4 * width + j] += 9;
    band[2][5 * width + width / 2] ^= 0x80;
    for (const bool with_spots : {true, false}) {
      for (const std::vector<std::uint16_t>& hidden :
           std::vector<std::vector<std::uint16_t>>{{}, {1}, {5}}) {
        const std::span<const Colorant> colorants =
            std::span(table.colorants()).first(with_spots ? 6 : 4);
        const InkVisibility visibility = ink_visibility(colorants, hidden);
        const CmykSources sources =
            cmyk_sources(visibility, BandPlaneSpan(band).first(colorants.size()));
        Bytes row(width * 4);
        interleave_cmyk_run(sources, 0, width, row.data());
        for (std::size_t y = 1; y < rows; ++y) {
          Bytes expected(width * 4);
          interleave_cmyk_run(sources, y * width, width, expected.data());
          interleave_cmyk_row_below(sources, y * width, width, row.data());
          ASSERT_EQ(row, expected) << "width " << width << ", row " << y << ", spots " << with_spots
                                   << ", hidden " << hidden.size();
        }
      }
    }
  }
}

TEST(PreviewPixels, TotalInkRampAndLimit) {
  struct Case {
    std::uint32_t total;
    std::uint32_t limit;
    Bytes expected;
    std::uint64_t over;
  };
  const Case cases[] = {
      {765, 765, {0, 0, 0}, 0},     {766, 765, {255, 40, 40}, 1},
      {0, 765, {255, 255, 255}, 0}, {3, 765, {254, 254, 254}, 0},  // 255 − 3 × 255 / 765
      {1, 0, {255, 40, 40}, 1},     {0, 0, {255, 255, 255}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    PreviewStats stats;
    Bytes out(3);
    const std::vector<std::uint32_t> totals = {c.total};
    total_ink_to_rgb(totals, c.limit, out, PixelFormat::Rgb, stats);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(stats.over_limit_pixels, c.over);
    EXPECT_EQ(stats.max_total_ink, c.total);
  }
}

TEST(PreviewPixels, SumBandTotalInkAddsTheListedPlanes) {
  std::vector<std::uint32_t> totals;
  sum_band_total_ink(pixel({10, 20, 30, 40, 50}), std::vector<std::size_t>{0, 2, 4}, totals);
  EXPECT_EQ(totals, std::vector<std::uint32_t>{90});
}

TEST(PreviewPixels, RichBlackNeedsBlackAndAnotherInk) {
  struct Case {
    std::initializer_list<std::uint8_t> cmyk;
    std::uint8_t cutoff;
    std::uint64_t marked;
  };
  const Case cases[] = {
      {{0, 0, 0, 255}, 255, 0}, {{1, 0, 0, 255}, 255, 1},
      {{0, 0, 1, 254}, 255, 0}, {{0, 0, 1, 1}, 0, 1},  // a cut-off of 0 acts as 1
      {{0, 0, 1, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes out = {255, 255, 255};
    // Page pixel (0, 0): stripe weight 255, so the pixel becomes the full green.
    const auto n = overlay_rich_black(pixel(c.cmyk), c.cutoff, out, PixelFormat::Rgb,
                                      BandPosition{1, 0, 0, 0});
    EXPECT_EQ(n, c.marked);
    EXPECT_EQ(out, (c.marked != 0 ? Bytes{0, 200, 90} : Bytes{255, 255, 255}));
  }
}

TEST(PreviewPixels, WarningOverlaysBlendAndCount) {
  struct Case {
    std::uint8_t cov0, cov1;
    std::uint32_t page_x;
    Bytes expected;
    std::uint64_t overprint, white;
  };
  const Case cases[] = {
      // Weight 255: full blue, then full magenta over it.
      {255, 0, 0, {0, 120, 255}, 1, 0},
      {255, 255, 0, {255, 0, 200}, 1, 1},
      // Coverage 100 is blended faintly but not counted: v = 100, white × 155 + c × 100.
      {100, 0, 0, {(255 * 155 + 127) / 255, (255 * 155 + 120 * 100 + 127) / 255, 255}, 0, 0},
      {128, 0, 0, {(255 * 127 + 127) / 255, (255 * 127 + 120 * 128 + 127) / 255, 255}, 1, 0},
      // Stripe weight 77 at page x 4: v = 255 × 77 / 255 = 77.
      {255, 0, 4, {(255 * 178 + 127) / 255, (255 * 178 + 120 * 77 + 127) / 255, 255}, 1, 0},
  };
  for (const Case& c : cases) {
    Bytes out = {255, 255, 255, 255};
    PreviewStats stats;
    overlay_warnings(pixel({c.cov0, c.cov1}), true, true, out, PixelFormat::Rgba,
                     BandPosition{1, c.page_x, 0, 0}, stats);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), c.expected);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(stats.overprint_pixels, c.overprint);
    EXPECT_EQ(stats.white_overprint_pixels, c.white);
  }
  // Switched off, the overlays leave the pixel alone.
  Bytes out = {1, 2, 3};
  PreviewStats stats;
  overlay_warnings(pixel({255, 255}), false, false, out, PixelFormat::Rgb, {1, 0, 0, 0}, stats);
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

// The stripes are anchored on the page raster: a band of a region shows the same pixels as
// the whole page.
TEST(PreviewPixels, StripesOfARegionMatchTheWholePage) {
  const std::uint32_t width = 20, height = 12;
  Planes page = {Bytes(width * height, 255), Bytes(width * height, 0)};
  Bytes whole(width * height * 3, 255);
  PreviewStats stats;
  overlay_warnings(page, true, false, whole, PixelFormat::Rgb, {width, 0, 0, 0}, stats);
  // Region x 3..13, y 5..12, delivered as a band starting at its row 2.
  const std::uint32_t rx = 3, ry = 5, rw = 10, first = 2, rows = 4;
  Planes band = {Bytes(rw * rows, 255), Bytes(rw * rows, 0)};
  Bytes part(rw * rows * 3, 255);
  overlay_warnings(band, true, false, part, PixelFormat::Rgb, {rw, rx, ry, first}, stats);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < rw; ++c) {
      const std::size_t in_page = ((ry + first + r) * width + rx + c) * 3;
      const std::size_t in_part = (r * rw + c) * 3;
      ASSERT_EQ(part[in_part + 0], whole[in_page + 0]);
      ASSERT_EQ(part[in_part + 1], whole[in_page + 1]);
    }
  }
}

}  // namespace
}  // namespace tunsel
