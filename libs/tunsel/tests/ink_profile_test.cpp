/*
 * Checks how device RGB and RGB with an embedded profile become CMYK ink amounts, through a table
 * built from an ICC output profile or through a plain formula. Most tests load profiles with a
 * shared helper, build a transform or converter, and compare its inks with an external calculator,
 * the raw table entries or worked values. Warnings go into a set that each test passes in, so a
 * fallback shows up there while the conversion still gives a result. A profile that fails to load
 * comes back as null, and the tests assert on that before using it.
 */
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tunsel/ink/color_converter.h"
#include "tunsel/ink/ink_context.h"
#include "tunsel/ink/rgb_transform.h"

namespace tunsel {
namespace {

// Ghostscript's profiles, which the setup script installs with Ghostscript.
const std::string kCmykProfile = std::string(TUNSEL_ICC_DIR) + "/ghostscript/default_cmyk.icc";
const std::string kGrayProfile = std::string(TUNSEL_ICC_DIR) + "/ghostscript/default_gray.icc";
const std::string kRgbProfile = std::string(TUNSEL_ICC_DIR) + "/ghostscript/default_rgb.icc";

SharedIccProfile load(const std::string& path) {
  auto p = IccProfile::from_file(path);
  // A failed load is recorded here without stopping the test, because this helper has to return a
  // value; callers assert on the pointer before they dereference it.
  EXPECT_TRUE(p.has_value()) << path << ": " << (p ? "" : p.error());
  return p ? *p : nullptr;
}

SharedColorSpace device_rgb() {
  auto s = std::make_shared<ColorSpaceDesc>();
  s->kind = ColorSpaceKind::DeviceRGB;
  return s;
}

// Little CMS's own calculator, sRGB → the profile with relative colorimetric intent; it reads
// RGB as 0..255 and prints CMYK as 0..100.
std::vector<std::array<float, 4>> transicc(const std::vector<std::array<int, 3>>& grid) {
  // The process id keeps test processes that run at the same time from overwriting each other's
  // input.
  std::string input = "/tmp/tunsel-ink-transicc-" + std::to_string(::getpid()) + ".txt";
  {
    FILE* f = std::fopen(input.c_str(), "w");
    for (const auto& g : grid) {
      std::fprintf(f, "%.4f %.4f %.4f\n", g[0] * 255.0 / 32, g[1] * 255.0 / 32, g[2] * 255.0 / 32);
    }
    // Closing flushes the buffered lines; the command below could otherwise read a short or empty
    // file.
    std::fclose(f);
  }
  std::string cmd =
      "transicc -i '*sRGB' -o '" + kCmykProfile + "' -t 1 -n < " + input + " 2>/dev/null";
  std::vector<std::array<float, 4>> out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      std::array<float, 4> cmyk;
      // Lines without four leading numbers are skipped, so the result can be shorter than the
      // grid; the caller compares the sizes before it pairs entries by index.
      if (std::sscanf(line, "%f %f %f %f", &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]) == 4) {
        for (float& v : cmyk) v /= 100.0f;
        out.push_back(cmyk);
      }
    }
    pclose(p);
  }
  std::remove(input.c_str());
  return out;
}

TEST(RgbTransform, AgreesWithTheColourEnginesCalculator) {
  if (std::system("command -v transicc >/dev/null 2>&1") != 0) GTEST_SKIP() << "transicc missing";
  InkContext ctx;
  ctx.cmyk_profile = load(kCmykProfile);
  ASSERT_TRUE(ctx.cmyk_profile);
  ColorantTable table;
  RecordWarningSet warnings;
  ColorConverter conv = resolve_colorspace_inks(ctx, device_rgb(), table, warnings);
  EXPECT_TRUE(warnings.empty());

  std::vector<std::array<int, 3>> grid;
  // Steps are in 32nds, which gives 5 × 5 × 4 = 100 colours that all fall on nodes of the
  // 33-per-axis table. Step 8 is 63.75 for the calculator and 0.25 for the converter.
  for (int r : {0, 8, 16, 24, 32}) {
    for (int g : {0, 5, 16, 27, 32}) {
      for (int b : {0, 11, 16, 32}) grid.push_back({r, g, b});
    }
  }
  auto expected = transicc(grid);
  ASSERT_EQ(expected.size(), grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    std::vector<float> rgb = {grid[i][0] / 32.0f, grid[i][1] / 32.0f, grid[i][2] / 32.0f};
    InkVector inks = color_to_inks(conv, rgb);
    // All four inks must be present even at amount zero, in the order C, M, Y, K, since the loop
    // matches them to the calculator's columns by position.
    ASSERT_EQ(inks.pairs().size(), 4u);
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(inks.pairs()[c].amount, expected[i][c], 1e-3)
          << "rgb " << rgb[0] << " " << rgb[1] << " " << rgb[2] << " channel " << c;
    }
  }
}

TEST(RgbTransform, GridPointsReturnTheirTableEntry) {
  auto cmyk = load(kCmykProfile);
  ASSERT_TRUE(cmyk);
  auto table = build_cmyk_transform(nullptr, *cmyk, false);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), kRgbGridPoints);
  RgbTransform t{table};
  // Indices run from 0 to 32 on each axis and blue varies fastest: {3, 17, 29} is entry 3 × 1089 +
  // 17 × 33 + 29 = 3857, and {32, 32, 32} is entry 35936.
  for (auto [i, j, k] : {std::array<int, 3>{0, 0, 0}, {32, 32, 32}, {3, 17, 29}, {32, 0, 5}}) {
    auto got = convert_rgb_to_cmyk(t, {i / 32.0f, j / 32.0f, k / 32.0f});
    auto want = (*table)[i * 1089 + j * 33 + k];
    for (int c = 0; c < 4; ++c) {
      // Converted amounts are expected within 0..1, so the raw table entry is clamped to that
      // range before the comparison.
      EXPECT_NEAR(got[c], std::min(1.0f, std::max(0.0f, want[c])), 1e-6)
          << i << " " << j << " " << k;
    }
  }
  // Between grid points the result lies between the corners' values.
  auto mid = convert_rgb_to_cmyk(t, {0.5f / 32, 0, 0});
  // Entries 0 and 1089 are one red step apart with green and blue at zero, so red at half a step
  // sits midway between them.
  auto a = (*table)[0], b = (*table)[1089];
  for (int c = 0; c < 4; ++c) {
    EXPECT_GE(mid[c] + 1e-6, std::min(a[c], b[c]));
    EXPECT_LE(mid[c] - 1e-6, std::max(a[c], b[c]));
  }
}

TEST(RgbTransform, SimpleFormula) {
  RgbTransform none;
  struct Case {
    std::array<float, 3> rgb;
    std::array<float, 4> cmyk;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 1, 0}}, {{0.5f, 0.5f, 0.5f}, {0, 0, 0, 0.5f}},  {{0, 0, 0}, {0, 0, 0, 1}},
      {{1, 1, 1}, {0, 0, 0, 0}}, {{0.5f, 0.25f, 0}, {0, 0.5f, 1, 0.5f}},
  };
  for (const Case& c : cases) {
    auto got = convert_rgb_to_cmyk(none, c.rgb);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.cmyk[i], 1e-6);
  }
}

// An output profile that is not CMYK cannot give a table: the simple formula is used and the
// page says so.
TEST(RgbTransform, UnusableProfileFallsBackToTheFormula) {
  InkContext ctx;
  ctx.cmyk_profile = load(kGrayProfile);
  ASSERT_TRUE(ctx.cmyk_profile);
  ColorantTable table;
  RecordWarningSet warnings;
  ColorConverter conv = resolve_colorspace_inks(ctx, device_rgb(), table, warnings);
  // Comparing the whole list also shows that no other warning was added.
  EXPECT_EQ(warnings.codes(), std::vector<RecordWarning>{RecordWarning::ProfileUnusable});
  InkVector inks = color_to_inks(conv, std::vector<float>{1, 0, 0});
  EXPECT_EQ(inks.pairs()[1].amount, 1.0f);
  EXPECT_EQ(inks.pairs()[3].amount, 0.0f);
}

TEST(RgbTransform, EmbeddedProfilesAreBuiltOncePerProfile) {
  InkContext ctx;
  ctx.cmyk_profile = load(kCmykProfile);
  const auto rgb_profile = load(kRgbProfile);
  ASSERT_TRUE(ctx.cmyk_profile && rgb_profile);
  RecordWarningSet warnings;
  auto rgb = std::make_shared<std::vector<std::uint8_t>>(rgb_profile->bytes());
  // Two hundred zero bytes hold no profile, so this source fails to build while the first one
  // succeeds.
  EmbeddedProfile a{rgb, 12, 3}, broken{std::make_shared<std::vector<std::uint8_t>>(200, 0), 13, 3};
  auto t1 = rgb_transform_for_source(ctx, &a, warnings);
  auto t2 = rgb_transform_for_source(ctx, &a, warnings);
  // Equal handles show that the second call returned the stored transform instead of building
  // another.
  EXPECT_EQ(t1, t2);
  EXPECT_TRUE(t1->table.has_value());
  EXPECT_TRUE(warnings.empty());
  auto t3 = rgb_transform_for_source(ctx, &broken, warnings);
  EXPECT_FALSE(t3->table.has_value());
  EXPECT_EQ(rgb_transform_for_source(ctx, &broken, warnings), t3);  // failure cached
  EXPECT_TRUE(warnings.contains(RecordWarning::ProfileUnusable));
  // Four calls on two sources leave two entries, one of them for the failed build.
  EXPECT_EQ(ctx.transform_cache.size(), 2u);

  // Without an output profile the embedded profile is not looked at.
  InkContext plain;
  // A fresh set is needed because the first one already holds ProfileUnusable, which would break
  // the exact comparison below.
  RecordWarningSet w2;
  EXPECT_FALSE(rgb_transform_for_source(plain, &a, w2)->table.has_value());
  EXPECT_EQ(w2.codes(), std::vector<RecordWarning>{RecordWarning::NaiveRgbConversion});
}

// Black point compensation lifts linear black before the output profile, so the darkest
// RGB gets no more ink than without it.
TEST(RgbTransform, BlackPointCompensationLightensBlack) {
  auto cmyk = load(kCmykProfile);
  ASSERT_TRUE(cmyk);
  auto plain = build_cmyk_transform(nullptr, *cmyk, false);
  auto bpc = build_cmyk_transform(nullptr, *cmyk, true);
  ASSERT_TRUE(plain && bpc);
  float ink_plain = 0, ink_bpc = 0;
  for (int c = 0; c < 4; ++c) {
    // Entry 0 is RGB black. Its four inks are summed, so compensation may shift ink between
    // channels as long as the total does not grow.
    ink_plain += (*plain)[0][c];
    ink_bpc += (*bpc)[0][c];
  }
  EXPECT_LE(ink_bpc, ink_plain + 1e-4f);
  // White is unchanged.
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR((*bpc)[kRgbGridPoints - 1][c], (*plain)[kRgbGridPoints - 1][c], 2e-3);
}

TEST(SrgbToLinear, BothBranches) {
  // 0.04045 is the end of the sRGB curve's linear part, value / 12.92; 0.5 takes the power part,
  // ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.21404, and 1 must stay 1.
  auto v = srgb_to_linear({0.04045f, 1.0f, 0.5f});
  EXPECT_NEAR(v[0], 0.04045f / 12.92f, 1e-7);
  EXPECT_NEAR(v[1], 1.0f, 1e-6);
  EXPECT_NEAR(v[2], 0.214041f, 1e-5);
}

TEST(IccProfile, RejectsWhatIsNotAProfile) {
  // Ten bytes are shorter than the 128-byte ICC header; 500 zero bytes are long enough for it but
  // lack its signature.
  EXPECT_FALSE(IccProfile::from_bytes(std::vector<std::uint8_t>(10, 1)).has_value());
  EXPECT_FALSE(IccProfile::from_bytes(std::vector<std::uint8_t>(500, 0)).has_value());
  EXPECT_FALSE(IccProfile::from_file("/nonexistent/profile.icc").has_value());
  auto cmyk = load(kCmykProfile);
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(cmyk->data_space(), IccDataSpace::Cmyk);
}

}  // namespace
}  // namespace tunsel
