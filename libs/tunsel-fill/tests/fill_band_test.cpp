/*
 * Checks fill_band from the outside, on small synthetic images and on page-sized ones. Expected
 * bands come from mirror_band, from the known pixels themselves or from a run on one thread. The
 * counters it reports show which path was taken, since a band that was mirrored for lack of budget
 * has the same size as a synthesised one. Most cases turn on the gate, which tries synthesis and
 * mirroring on known rows first and may settle for mirroring.
 */
#include "tunsel-fill/fill_band.h"

#include <algorithm>
#include <unordered_set>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "support/test_images.h"
#include "tunsel-fill/limits.h"
#include "tunsel-fill/mirror_band.h"

namespace tunsel::fill {
namespace {

using testing::busy_texture;
using testing::noise;
using testing::TestImage;
using testing::with_features;

// With the gate off, a mirrored result can no longer come from the gate's comparison, so it must
// come from the plan's own limits.
FillOptions without_gate() {
  FillOptions o = kBleedFillOptions;
  o.mirror_gate = 0;
  return o;
}

TEST(FillBand, MirrorsWhereThereIsTooLittleToSynthesize) {
  struct Case {
    const char* why;
    std::uint32_t width, rows, band;
    FillOptions options;
  };
  // The first case keeps the gate on, as it is the gate's test that runs short: 10 rows less the 4
  // of the band leave 6. The other two switch it off, so the real band's own size check is what
  // decides.
  const Case cases[] = {
      {"gate test of J = 6 < 2r + 1 rows", 40, 10, 4, kBleedFillOptions},
      {"2r >= width", 6, 20, 5, without_gate()},
      {"2r >= known rows", 40, 6, 3, without_gate()},
  };
  for (const Case& c : cases) {
    const TestImage image = with_features(c.width, c.rows, 4, noise(c.width * c.rows * 4, 7));
    EXPECT_EQ(fill_band(image.ink_view(), image.features_view(), c.band, c.options),
              mirror_band(image.ink_view(), c.band))
        << c.why;
  }
  // An empty band gives an empty result with the gate on or off.
  const TestImage image = busy_texture(40, 30, 1);
  EXPECT_TRUE(fill_band(image.ink_view(), image.features_view(), 0, kBleedFillOptions).empty());
  EXPECT_TRUE(fill_band(image.ink_view(), image.features_view(), 0, without_gate()).empty());
}

TEST(FillBandDeathTest, StopsOnViewsThatBreakItsPreconditions) {
  // This style runs each death test in a freshly started process instead of a bare fork, which
  // matters when other threads, such as TBB's workers, may already exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::uint8_t> ink(4 * 6 * 5), features(3 * 6 * 5), short_features(3 * 6 * 4);
  const PixelView good_ink{ink, 4, 6, 5};
  // The view claims 4 × 6 × 4 = 96 bytes while the buffer has 120.
  EXPECT_DEATH(
      fill_band(PixelView{ink, 4, 6, 4}, PixelView{features, 3, 6, 5}, 2, kBleedFillOptions),
      "bad pixel buffer size");
  EXPECT_DEATH(fill_band(good_ink, PixelView{features, 0, 6, 5}, 2, kBleedFillOptions),
               "bad pixel buffer size");
  // The features view is consistent in itself, 3 × 6 × 4 = 72 bytes, so it passes the size check
  // and reaches the comparison of rows, 5 against 4.
  EXPECT_DEATH(fill_band(good_ink, PixelView{short_features, 3, 6, 4}, 2, kBleedFillOptions),
               "ink and features must have the same size");
}

TEST(FillBand, UniformImageGivesUniformBand) {
  const std::uint32_t w = 64, d = 40, a = 12;
  std::vector<std::uint8_t> ink(std::size_t{w} * d * 5);
  // Each pixel is 40, 70, 100, 130, 160, so a mix-up of channels would show. As all pixels are
  // equal, the band can be compared with the first rows of the ink.
  for (std::size_t k = 0; k < ink.size(); ++k)
    ink[k] = static_cast<std::uint8_t>(40 + 30 * (k % 5));
  const TestImage image = with_features(w, d, 5, ink);
  for (const FillOptions& options : {kBleedFillOptions, without_gate()}) {
    const auto band = fill_band(image.ink_view(), image.features_view(), a, options);
    ASSERT_EQ(band.size(), std::size_t{w} * a * 5);
    EXPECT_TRUE(std::equal(band.begin(), band.end(), ink.begin()));
  }
}

TEST(FillBand, TieBetweenSynthesisAndMirrorGoesToMirroring) {
  // Features uniform: synthesis and mirror make no error on the test, a tie in every block.
  // The ink differs per row, so the synthesised band (the edge row repeated, straight) and
  // the mirrored one differ, and only mirroring is right.
  const std::uint32_t w = 48, d = 60, a = 6;
  std::vector<std::uint8_t> ink(std::size_t{w} * d * 4);
  for (std::uint32_t y = 0; y < d; ++y)
    std::fill_n(ink.begin() + std::size_t{y} * w * 4, w * 4, static_cast<std::uint8_t>(y * 3));
  std::vector<std::uint8_t> features(std::size_t{w} * d * 3, 100);
  const PixelView ink_view{ink, 4, w, d}, features_view{features, 3, w, d};
  const auto mirrored = mirror_band(ink_view, a);
  // With the gate the tie yields the mirrored band. Without it every candidate's features match
  // equally well, the straight one wins, and the band repeats row 0, whose ink is 0 × 3 = 0.
  EXPECT_EQ(fill_band(ink_view, features_view, a, kBleedFillOptions), mirrored);
  const auto synthesised = fill_band(ink_view, features_view, a, without_gate());
  EXPECT_NE(synthesised, mirrored);
  EXPECT_TRUE(std::all_of(synthesised.begin(), synthesised.end(), [](auto v) { return v == 0; }));
}

// Every band pixel is an exact copy of some known pixel.
void expect_exact_copies(const TestImage& image, const std::vector<std::uint8_t>& band) {
  // Packs a pixel's channels into one integer, eight bits each, so pixels of up to eight channels
  // have distinct keys.
  auto key = [&](const std::uint8_t* p) {
    std::uint64_t k = 0;
    for (std::uint32_t c = 0; c < image.channels; ++c) k = k << 8 | p[c];
    return k;
  };
  std::unordered_set<std::uint64_t> known;
  for (std::size_t p = 0; p < image.ink.size(); p += image.channels)
    known.insert(key(&image.ink[p]));
  std::size_t strangers = 0;
  for (std::size_t p = 0; p < band.size(); p += image.channels)
    strangers += known.count(key(&band[p])) == 0;
  EXPECT_EQ(strangers, 0u);
}

TEST(FillBand, A4TopBandIsCopiedFromKnownPixelsOnAnyThreadCount) {
  const TestImage image = busy_texture(2552, 142, 3);
  FillCounts counts;
  const auto band =
      fill_band(image.ink_view(), image.features_view(), 36, kBleedFillOptions, &counts);
  ASSERT_EQ(band.size(), std::size_t{2552} * 36 * 5);
  expect_exact_copies(image, band);
  // One synthesis is the gate's test, the other the real band; neither had to be narrowed or
  // mirrored for its budget.
  EXPECT_EQ(counts.syntheses, 2u);
  EXPECT_EQ(counts.narrowed + counts.budget_mirrored, 0u);
  EXPECT_LE(counts.candidates_tried, counts.candidate_positions);

  // Limits TBB to one thread until the end of the test. It has to come after the first fill, or
  // both runs would be single-threaded and the comparison would prove nothing about thread counts.
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  EXPECT_EQ(fill_band(image.ink_view(), image.features_view(), 36, kBleedFillOptions), band);
}

TEST(FillBand, ThinAndDeepBandsOnNoiseStayWithinTheSearchBudget) {
  struct Case {
    const char* what;
    std::uint32_t width, rows, band;
    std::uint32_t narrowed, budget_mirrored;  // of the two syntheses: gate test, real band
  };
  const Case cases[] = {
      // The test searches 11 known rows at a narrowed range; the real band, 1000 rows deep
      // and 384 columns wide at one level, cannot fit even 2r + 1 columns and is mirrored.
      {"2 rows over 1000", 2480, 1000, 2, 1, 1},
      // The test (23 known rows under 119) is narrowed; the real band's coarsest level fits.
      {"119 rows over 142", 2552, 142, 119, 1, 0},
  };
  for (const Case& c : cases) {
    const TestImage image =
        with_features(c.width, c.rows, 4, noise(std::size_t{c.width} * c.rows * 4, 11));
    FillCounts counts;
    const auto band =
        fill_band(image.ink_view(), image.features_view(), c.band, kBleedFillOptions, &counts);
    EXPECT_EQ(band.size(), std::size_t{c.width} * c.band * 4) << c.what;
    EXPECT_EQ(counts.syntheses, 2u) << c.what;
    EXPECT_EQ(counts.narrowed, c.narrowed) << c.what;
    EXPECT_EQ(counts.budget_mirrored, c.budget_mirrored) << c.what;
    // The budget applies to each synthesis, and there are two, hence the factor.
    EXPECT_LE(counts.candidate_positions, 2 * limits::kMaxCoarseCandidatePositions) << c.what;
    EXPECT_LE(counts.candidates_tried, counts.candidate_positions) << c.what;
    // Holds in the first case too: its real band is mirrored, but the gate's test still searches.
    EXPECT_GT(counts.candidates_tried, 0u) << c.what;
  }
}

}  // namespace
}  // namespace tunsel::fill
