/*
 * Checks the conversion of interleaved ink bytes to three Lab bytes per pixel. Each test builds a
 * colorant list, prepares a transform from it with or without an ICC profile, and runs ink through
 * that transform. Exact bytes are expected only from the profile-free formula; with a profile the
 * tests compare runs with each other or look at a single bound. The profiles are read from
 * TUNSEL_ICC_DIR.
 */
#include "tunsel-fill/fill_features.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "support/test_images.h"

namespace tunsel::fill {
namespace {

std::vector<Colorant> process_and(std::vector<Colorant> spots) {
  std::vector<Colorant> colorants = ColorantTable().colorants();
  // Spots go after the process inks because the ink buffers are interleaved in this order: with
  // one spot, byte 4 of each pixel is the spot.
  colorants.insert(colorants.end(), spots.begin(), spots.end());
  return colorants;
}

TEST(FillFeatures, SimpleFormulaGivesKnownLabBytes) {
  // Cyan, Magenta, Yellow, Black, a spot whose equivalent is pure magenta.
  const auto transform =
      prepare_feature_transform(process_and({{"Rhodamine", {0, 1, 0, 0}, true}}), nullptr);
  ASSERT_TRUE(transform);
  const std::vector<std::uint8_t> ink = {
      0,   0,   0, 255, 0,    // 100 % K
      255, 0,   0, 0,   0,    // 100 % C
      0,   0,   0, 0,   0,    // paper
      0,   0,   0, 0,   255,  // the spot alone
      0,   255, 0, 0,   0,    // 100 % M
  };
  const auto features = compute_fill_features(*transform, 5, 1, ink);
  ASSERT_TRUE(features);
  // L is scaled by 2.55 and a and b are offset by 128, so paper (L 100, a 0, b 0) becomes 255,
  // 128, 128.
  const std::vector<std::uint8_t> want_head = {0, 128, 128, 232, 80, 114, 255, 128, 128};
  EXPECT_TRUE(std::equal(want_head.begin(), want_head.end(), features->begin()));
  // Pixel 3 (the spot alone) starts at byte 9 and pixel 4 (100 % M) at byte 12; equal inks must
  // give equal Lab.
  EXPECT_TRUE(std::equal(features->begin() + 9, features->begin() + 12, features->begin() + 12));
  EXPECT_TRUE(compute_fill_features(*transform, 7, 0, {})->empty());
}

// A profile the setup script installs (icc-profiles-free, and Ghostscript's under ghostscript/).
std::vector<std::uint8_t> system_profile(const char* name) {
  const std::string path = std::string(TUNSEL_ICC_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. After a
  // failure the result is simply empty.
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FillFeatures, ProfileTransformIsSharedAcrossThreadsWithTheSameBytes) {
  auto bytes = system_profile("ghostscript/default_cmyk.icc");
  auto profile = IccProfile::from_bytes(std::move(bytes));
  ASSERT_TRUE(profile);
  // A spot ink too: its conversion runs a parallel loop of its own inside each block.
  const std::vector<Colorant> colorants = process_and({{"Green", {0.8f, 0, 1, 0.1f}, true}});
  const auto transform = prepare_feature_transform(colorants, *profile);
  const auto simple = prepare_feature_transform(colorants, nullptr);
  ASSERT_TRUE(transform && simple);
  const std::uint32_t w = 1024, rows = 256;
  const auto ink = testing::noise(std::size_t{w} * rows * 5, 5);
  for (const FeatureTransform* t : {&*transform, &*simple}) {
    std::vector<std::vector<std::uint8_t>> pooled;
    for (int run = 0; run < 4; ++run) pooled.push_back(*compute_fill_features(*t, w, rows, ink));
    // Lasts until the end of the loop body, so the pooled runs must come before it, and the next
    // transform gets its threads back.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const auto alone = compute_fill_features(*t, w, rows, ink);
    ASSERT_TRUE(alone);
    for (const auto& p : pooled) EXPECT_EQ(p, *alone);
  }

  const std::vector<std::uint8_t> black = {0, 0, 0, 255, 0};
  const auto k = compute_fill_features(*transform, 1, 1, black);
  ASSERT_TRUE(k);
  EXPECT_GT((*k)[0] / 2.55, 5.0);  // a real press black is not the formula's 0
}

TEST(FillFeatures, RefusesAProfileTheEngineCannotUse) {
  auto bytes = system_profile("sRGB.icc");
  auto profile = IccProfile::from_bytes(std::move(bytes));
  ASSERT_TRUE(profile);
  // An RGB profile parses without error, so the refusal has to come from here.
  const auto refused = prepare_feature_transform(process_and({}), *profile);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "invalid-profile");
  EXPECT_TRUE(refused.error().message.starts_with("Cannot use the CMYK profile: "));
}

}  // namespace
}  // namespace tunsel::fill
