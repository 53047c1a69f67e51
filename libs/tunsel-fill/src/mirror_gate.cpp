/*
 * Chooses between synthesis and mirroring for each block of columns. The known rows next to the
 * edge play the part of a missing band: both methods rebuild them from the rows behind, and their
 * errors against the true features decide. The real synthesis runs alongside this test, and its
 * ink is then overwritten with mirrored ink in the blocks that mirroring won, except at certain
 * straight pixels. With too few known rows for the test, the whole band is mirrored.
 */
#include "mirror_gate.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "tunsel-fill/mirror_band.h"
#include "tunsel-fill/synthesize_band.h"

namespace tunsel::fill {
namespace {

constexpr std::uint32_t kFeatureChannels = 3;

struct BlockErrors {
  std::uint64_t synthesis = 0;
  std::uint64_t mirror = 0;
};

// Σ (y + 1) × (true − guess)² over rows y of the band and the given columns, all channels;
// rows nearer the test image weigh more.
std::uint64_t weighted_error(const std::uint8_t* truth, const std::vector<std::uint8_t>& guess,
                             std::uint32_t width, std::uint32_t rows, std::uint32_t first,
                             std::uint32_t last) {
  std::uint64_t sum = 0;
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::size_t row = std::size_t{y} * width * kFeatureChannels;
    std::uint64_t row_sum = 0;
    for (std::size_t k = std::size_t{first} * kFeatureChannels;
         k < std::size_t{last} * kFeatureChannels; ++k) {
      const std::int64_t d = std::int64_t{truth[row + k]} - guess[row + k];
      row_sum += static_cast<std::uint64_t>(d * d);
    }
    // In a band of 3 rows, a difference of 2 in one byte adds 4 in the outermost row and 12 in the
    // row touching the test image.
    sum += (y + 1) * row_sum;
  }
  return sum;
}

}  // namespace

void add_counts(FillCounts& counts, const SynthesisResult& s) {
  counts.syntheses += 1;
  counts.candidate_positions += s.plan.candidate_positions;
  counts.candidates_tried += s.candidates_tried;
  counts.narrowed += s.plan.narrowed ? 1 : 0;
  counts.budget_mirrored += s.plan.levels > 0 && !s.plan.synthesizes ? 1 : 0;
}

std::uint32_t gate_test_rows(std::uint32_t known_rows, std::uint32_t band_rows,
                             std::uint32_t patch_radius) {
  const std::uint64_t limit = 2 * std::uint64_t{patch_radius} + 2 * std::uint64_t{band_rows} + 1;
  // Compared before subtracting, as the unsigned difference would wrap. With 16 known rows, a band
  // of 4 and radius 3, the limit is 15 and the room 12, so 12 rows are tested.
  const std::uint64_t room = known_rows > band_rows ? known_rows - band_rows : 0;
  return static_cast<std::uint32_t>(std::min(limit, room));
}

std::vector<std::uint8_t> gated_fill(const PixelView& ink, const PixelView& features,
                                     std::uint32_t band_rows, const FillOptions& options,
                                     FillCounts& counts) {
  const std::uint32_t a = band_rows;
  const std::uint32_t w = ink.width;
  const std::uint64_t r = options.patch_radius;
  std::vector<std::uint8_t> mirrored = mirror_band(ink, a);
  const std::uint32_t test_rows = gate_test_rows(ink.rows, a, options.patch_radius);
  // Returns before any synthesis, so nothing is added to the counts.
  if (test_rows < 2 * r + 1) return mirrored;

  // The test image lies a rows inside the edge; features rows 0 … a − 1 are its true band.
  const std::size_t feature_row = std::size_t{w} * kFeatureChannels;
  // A view into the caller's samples, not a copy. Its row 0 is known row a, so the test band has
  // the same row order as the true rows before it.
  const PixelView test{features.samples.subspan(feature_row * a, feature_row * test_rows),
                       kFeatureChannels, w, test_rows};
  SynthesisResult test_synthesis, synthesis;
  std::vector<std::uint8_t> test_mirror, features_mirror;
  tbb::parallel_invoke(
      [&] {
        // The features also serve as ink here, so the resulting `ink` holds feature bytes that can
        // be compared with the truth.
        test_synthesis = synthesize_band(test, test, a, options);
        test_mirror = mirror_band(test, a);
      },
      [&] {
        synthesis = synthesize_band(ink, features, a, options);
        features_mirror = mirror_band(features, a);
      });
  // Added after both tasks have joined, because the counts have no lock.
  add_counts(counts, test_synthesis);
  add_counts(counts, synthesis);

  // Radius 3 and a band of 4 give blocks of 8 columns; a width of 20 then makes three blocks, the
  // last 4 wide.
  const std::uint64_t block = std::max<std::uint64_t>(2 * r + 1, 2 * std::uint64_t{a});
  const std::uint64_t blocks = (w + block - 1) / block;
  // Whole bytes rather than std::vector<bool>, whose packed bits would make parallel writes to
  // neighbouring blocks a data race.
  std::vector<std::uint8_t> to_mirror(std::max<std::uint64_t>(blocks, 1), 0);
  const std::uint8_t* truth = features.samples.data();
  tbb::parallel_for(std::uint64_t{0}, blocks, [&](std::uint64_t k) {
    const std::uint64_t begin = k * block;
    const std::uint64_t end = std::min<std::uint64_t>(begin + block, w);
    const auto first =
        static_cast<std::uint32_t>(begin >= 2 * std::uint64_t{a} ? begin - 2 * a : 0);
    // The errors are taken over 2a more columns on either side, cut at the image edges: block 8 …
    // 15 with a = 4 and w = 20 is judged on columns 0 … 19.
    const auto last =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(end + 2 * std::uint64_t{a}, w));
    BlockErrors e;
    e.synthesis = weighted_error(truth, test_synthesis.ink, w, a, first, last);
    e.mirror = weighted_error(truth, test_mirror, w, a, first, last);
    to_mirror[k] = e.synthesis < e.mirror ? 0 : 1;  // ties go to mirroring
  });

  // Synthesis everywhere, except mirrored blocks; there straight continuations whose
  // features differ from the mirror's survive, so lines crossing the edge go on.
  std::vector<std::uint8_t> band = std::move(synthesis.ink);
  const std::size_t channels = ink.channels;
  tbb::parallel_for(std::uint32_t{0}, a, [&](std::uint32_t y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      if (!to_mirror[x / block]) continue;
      // The same pixel index serves all the band buffers; only the bytes per pixel differ between
      // features and ink.
      const std::size_t pixel = std::size_t{y} * w + x;
      const bool keep = synthesis.straight[pixel] == 1 &&
                        !std::equal(synthesis.features.begin() + pixel * kFeatureChannels,
                                    synthesis.features.begin() + (pixel + 1) * kFeatureChannels,
                                    features_mirror.begin() + pixel * kFeatureChannels);
      if (keep) continue;
      std::copy_n(mirrored.begin() + pixel * channels, channels, band.begin() + pixel * channels);
    }
  });
  return band;
}

}  // namespace tunsel::fill
