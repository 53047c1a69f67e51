/*
 * Pins the blend arithmetic to fixed expected numbers. The separable formulas take one additive
 * component at a time, and blend_inks wraps them to show the effect on ink amounts, where more
 * means darker. The non-separable modes take four inks at once and treat K apart from the other
 * three. The last test takes the sorting, saturation and luminosity steps singly, then feeds
 * random values to the luminosity step to check its range.
 */
#include "tunsel/blend.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace tunsel {
namespace {

// Blending ink amounts: complement in, blend, complement out.
float blend_inks(BlendMode mode, float backdrop_ink, float source_ink) {
  return 1 - blend_separable(mode, 1 - backdrop_ink, 1 - source_ink);
}

TEST(BlendSeparable, Formulas) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // Kept as a raw byte and cast at the call, so that the table can also hold bytes that name no
    // mode, such as 16 and 255.
    std::uint8_t mode;
    float cb, cs, expected;
  };
  // The dodge and burn rows fix the order of the edge cases. A black backdrop must be tested
  // before a full source in ColorDodge, and a white backdrop before a zero source in ColorBurn, or
  // the rows (0, 1) and (1, 0) would give the opposite end. Away from the edges, ColorBurn of 0.75
  // and 0.5 is 1 − 0.25 / 0.5 = 0.5.
  const Case cases[] = {
      {"Normal", 0, 0.2f, 0.7f, 0.7f},
      {"Multiply", 1, 0.5f, 0.4f, 0.2f},
      {"Screen", 2, 0.5f, 0.4f, 0.7f},
      {"Overlay dark backdrop", 3, 0.25f, 0.5f, 0.25f},
      {"Overlay light backdrop", 3, 0.75f, 0.5f, 0.75f},
      {"Darken", 4, 0.3f, 0.6f, 0.3f},
      {"Darken passes over NaN", 4, nan, 0.6f, 0.6f},
      {"Lighten", 5, 0.3f, 0.6f, 0.6f},
      {"Lighten passes over NaN", 5, 0.3f, nan, 0.3f},
      {"ColorDodge black backdrop stays black", 6, 0, 1, 0},
      {"ColorDodge full source", 6, 0.5f, 1, 1},
      {"ColorDodge", 6, 0.25f, 0.5f, 0.5f},
      {"ColorDodge saturates", 6, 0.75f, 0.5f, 1},
      {"ColorBurn white backdrop stays white", 7, 1, 0, 1},
      {"ColorBurn zero source", 7, 0.5f, 0, 0},
      {"ColorBurn", 7, 0.75f, 0.5f, 0.5f},
      {"HardLight dark source", 8, 0.5f, 0.25f, 0.25f},
      {"HardLight light source", 8, 0.5f, 0.75f, 0.75f},
      {"SoftLight dark source", 9, 0.5f, 0.25f, 0.375f},
      // cb = 0.16 ≤ 0.25: D(cb) = ((16·0.16 − 12)·0.16 + 4)·0.16 = 0.398336
      {"SoftLight polynomial branch", 9, 0.16f, 0.75f, 0.16f + 0.5f * (0.398336f - 0.16f)},
      {"SoftLight square-root branch", 9, 0.64f, 1, 0.8f},
      {"Difference", 10, 0.2f, 0.7f, 0.5f},
      {"Exclusion", 11, 0.5f, 0.5f, 0.5f},
      {"Hue acts as Normal here", 12, 0.2f, 0.7f, 0.7f},
      {"Luminosity acts as Normal here", 15, 0.2f, 0.7f, 0.7f},
      {"unknown byte acts as Normal", 16, 0.2f, 0.7f, 0.7f},
      {"byte 255 acts as Normal", 255, 0.2f, 0.7f, 0.7f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(blend_separable(static_cast<BlendMode>(c.mode), c.cb, c.cs), c.expected, 1e-6)
        << c.name;
  }
}

TEST(BlendSeparable, OnInkAmounts) {
  // Half ink is 0.5 additive, so Multiply gives 0.25, which is 0.75 ink.
  EXPECT_NEAR(blend_inks(BlendMode::Multiply, 0.5f, 0.5f), 0.75f,
              1e-6);  // Multiply darkens: more ink
  EXPECT_NEAR(blend_inks(BlendMode::Screen, 0.5f, 0.5f), 0.25f, 1e-6);  // Screen lightens: less ink
  EXPECT_NEAR(blend_inks(BlendMode::Normal, 0.9f, 0.3f), 0.3f, 1e-6);
}

// K is not blended but taken whole from one side: from the source for Luminosity and for bytes
// outside the four non-separable modes, from the backdrop for Hue, Saturation and Color. The rows
// give the two sides different K values wherever that choice has to show.
TEST(BlendNonseparable, ProcessPlanes) {
  using C = std::array<float, 4>;
  struct Case {
    const char* name;
    std::uint8_t mode;
    C backdrop, source, expected;
  };
  const Case cases[] = {
      // A source without ink has luminosity 1: the backdrop's colour at white, and K from the
      // source.
      {"Luminosity of a source without ink",
       15,
       {0.3f, 0.6f, 0.1f, 0.8f},
       {0, 0, 0, 0},
       {0, 0, 0, 0}},
      // Grey source over grey backdrop: luminosity of the source.
      {"Luminosity on greys",
       15,
       {0.5f, 0.5f, 0.5f, 0.2f},
       {0.2f, 0.2f, 0.2f, 0.4f},
       {0.2f, 0.2f, 0.2f, 0.4f}},
      // Colour of pure cyan ink (R 0, G 1, B 1; lum 0.7) at the backdrop's grey luminosity 0.5:
      // shift by −0.2 gives (−0.2, 0.8, 0.8), then ClipColor scales around L = 0.5 by 0.5 / 0.7.
      {"Color keeps the backdrop's K",
       14,
       {0.5f, 0.5f, 0.5f, 0.9f},
       {1, 0, 0, 0.1f},
       {1, 0.5f - 0.3f * 0.5f / 0.7f, 0.5f - 0.3f * 0.5f / 0.7f, 0.9f}},
      // Full cyan ink is additive (0, 1, 1), luminosity 0.7: a grey hue keeps that grey level.
      {"Hue of a grey source is grey",
       12,
       {1, 0, 0, 0.3f},
       {0.5f, 0.5f, 0.5f, 0},
       {0.3f, 0.3f, 0.3f, 0.3f}},
      {"Saturation of a grey source makes the backdrop grey",
       13,
       {1, 0, 0, 0.6f},
       {0.2f, 0.2f, 0.2f, 0},
       {0.3f, 0.3f, 0.3f, 0.6f}},
      {"other bytes give the source",
       3,
       {0.1f, 0.2f, 0.3f, 0.4f},
       {0.5f, 0.6f, 0.7f, 0.8f},
       {0.5f, 0.6f, 0.7f, 0.8f}},
      {"byte 16 gives the source",
       16,
       {0.1f, 0.2f, 0.3f, 0.4f},
       {0.5f, 0.6f, 0.7f, 0.8f},
       {0.5f, 0.6f, 0.7f, 0.8f}},
  };
  for (const Case& c : cases) {
    auto r = blend_nonseparable(static_cast<BlendMode>(c.mode), c.backdrop, c.source);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(r[i], c.expected[i], 1e-5) << c.name << " channel " << i;
  }
}

TEST(BlendSteps, SortSaturationAndLuminosity) {
  EXPECT_EQ(sort_three_components({0.5f, 0.1f, 0.9f}), (std::array<int, 3>{1, 0, 2}));
  // Equal components keep their index order.
  EXPECT_EQ(sort_three_components({0.5f, 0.5f, 0.5f}), (std::array<int, 3>{0, 1, 2}));
  // Negative zero sorts before positive zero, which a plain less-than would treat as a tie and
  // leave in index order.
  EXPECT_EQ(sort_three_components({0.0f, -0.0f, 0.2f}), (std::array<int, 3>{1, 0, 2}));
  // With no spread between the components there is nothing to scale, and the result is zero
  // instead of a division by zero.
  EXPECT_EQ(blend_set_saturation({0.4f, 0.4f, 0.4f}, 0.8f), (std::array<float, 3>{0, 0, 0}));
  // The smallest goes to 0, the largest to 0.5, and the middle one to (0.6 − 0.2) · 0.5 / (1.0 −
  // 0.2) = 0.25.
  auto s = blend_set_saturation({0.2f, 0.6f, 1.0f}, 0.5f);
  EXPECT_NEAR(s[0], 0, 1e-6);
  EXPECT_NEAR(s[1], 0.25f, 1e-6);
  EXPECT_NEAR(s[2], 0.5f, 1e-6);

  // SetLum never leaves 0..1, whatever it is given.
  std::mt19937 rng(7);
  // Wider than 0..1 on both sides, so that components and target luminosity alike go out of range
  // and clipping is needed at either end.
  std::uniform_real_distribution<float> d(-0.5f, 1.5f);
  for (int i = 0; i < 10000; ++i) {
    auto r = blend_set_luminosity({d(rng), d(rng), d(rng)}, d(rng));
    for (float v : r) {
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
    }
  }
}

}  // namespace
}  // namespace tunsel
