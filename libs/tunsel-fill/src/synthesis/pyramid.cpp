/*
 * Turns one feature image into a stack of levels, each with empty band rows above its known rows.
 * The levels are made one after another, since each is averaged from the one before. What is
 * derived from a level depends on that level alone, so that work then runs in parallel. Within a
 * level the flow maps come first: the near-flow flags and the column energies read them, and the
 * thresholds need both.
 */
#include "synthesis/pyramid.h"

#include <algorithm>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace tunsel::fill::synthesis {
namespace {

// The band sits above the known image, so with a band of 10, image row 0 becomes level row 10. The
// copy fills the known rows; the band and the padding keep the zeros of the assign.
FillLevel finest_level(const PixelView& features, std::uint32_t band_rows,
                       const FillOptions& options) {
  FillLevel level;
  level.width = features.width;
  level.height = features.rows + band_rows;
  level.band_rows = band_rows;
  level.radius = options.patch_radius;
  const std::size_t pixels = std::size_t{level.width} * level.height;
  const std::size_t band_pixels = std::size_t{level.width} * band_rows;
  level.features.assign(pixels * kFeatureChannels + kFeaturePadding, 0);
  std::memcpy(level.features.data() + band_pixels * kFeatureChannels, features.samples.data(),
              features.samples.size());
  return level;
}

// The known rows of a coarser level: rounded 2 × 2 means of the finer level's features, pairs
// aligned to image row 0; its band rows stay zero.
void average_into(const Bytes& fine, std::uint32_t fine_width, std::uint32_t channels,
                  Bytes& coarse, std::uint32_t width, std::uint32_t first_row,
                  std::uint32_t height) {
  // Coarse row y reads fine rows 2y and 2y + 1, and columns likewise, so the coarse size may be at
  // most half the fine one. 2 × first_row must not be less than the fine band's rows, or its zeros
  // would be averaged in.
  tbb::parallel_for(
      tbb::blocked_range<std::uint32_t>(first_row, height),
      [&](const tbb::blocked_range<std::uint32_t>& rows) {
        for (std::uint32_t y = rows.begin(); y != rows.end(); ++y) {
          const std::uint8_t* top = fine.data() + std::size_t{2 * y} * fine_width * channels;
          const std::uint8_t* bottom = top + std::size_t{fine_width} * channels;
          std::uint8_t* out = coarse.data() + std::size_t{y} * width * channels;
          for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
              const std::size_t l = std::size_t{2 * x} * channels + c;
              const std::size_t rgt = l + channels;
              // Adding 2 rounds to nearest, halves up: a sum of 43 gives 45 / 4 = 11. Four samples
              // of 255 give 1022 / 4 = 255, so the cast loses nothing.
              out[std::size_t{x} * channels + c] =
                  static_cast<std::uint8_t>((top[l] + top[rgt] + bottom[l] + bottom[rgt] + 2) / 4);
            }
          }
        }
      });
}

FillLevel coarser_level(const FillLevel& fine, const LevelShape& shape) {
  FillLevel level;
  level.width = shape.width;
  level.height = shape.height;
  level.band_rows = shape.band_rows;
  level.radius = fine.radius;
  const std::size_t pixels = std::size_t{level.width} * level.height;
  level.features.assign(pixels * kFeatureChannels + kFeaturePadding, 0);
  average_into(fine.features, fine.width, kFeatureChannels, level.features, level.width,
               level.band_rows, level.height);
  return level;
}

// How much the texture changes from one row to the next along the flow, just inside the
// edge: Σ over rows b … min(h − 1, b + 2r) − 1 of the squared feature step to the next row.
std::uint64_t flow_energy(const FillLevel& level, std::uint32_t c) {
  const std::uint32_t b = level.band_rows;
  // The loop reads row y + 1, so the cap at height − 1 keeps that read inside the level. With b =
  // 10, r = 3 and 100 rows, last is 16: six steps, the final one from row 15 to row 16.
  const std::uint32_t last =
      std::min<std::uint64_t>(level.height - 1, std::uint64_t{b} + 2 * level.radius);
  std::uint64_t energy = 0;
  for (std::uint32_t y = b; y < last; ++y) {
    std::uint32_t next = c;
    // inverse takes column c of row y back to its index in the map, and forward gives that index's
    // column in row y + 1. Each row starts again from c, so the sum does not follow one track
    // down. With no map for row y + 1 the step goes straight down.
    if (level.flow && y + 1 < level.flow->rows) {
      const std::size_t w = level.width;
      next = level.flow->forward[(y + 1) * w + level.flow->inverse[std::size_t{y} * w + c]];
    }
    const std::uint8_t* here = level.feature(c, y);
    const std::uint8_t* below = level.feature(next, y + 1);
    for (std::uint32_t k = 0; k < kFeatureChannels; ++k) {
      const std::int64_t d = std::int64_t{here[k]} - below[k];
      energy += static_cast<std::uint64_t>(d * d);
    }
  }
  return energy;
}

}  // namespace

void prepare_level(FillLevel& level, const FillOptions& options) {
  const std::uint32_t w = level.width;
  const std::uint32_t b = level.band_rows;
  const std::uint32_t r = level.radius;
  const std::uint32_t d = level.height - b;
  FlowParameters flow;
  // Twice the band but at least 8, capped by the known rows less one: with d = 40, b = 3 gives 8
  // and b = 20 gives 39.
  flow.track_rows = std::min(std::max<std::uint32_t>(d - 1, 2), std::max<std::uint32_t>(2 * b, 8));
  flow.min_points = 5;
  flow.peak_threshold = options.peak_threshold;
  // flow_energy looks up maps as far as row b + 2r, so the maps are requested at least that far,
  // unless the level ends sooner.
  flow.map_rows = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(level.height, std::uint64_t{b} + 2 * r + 2));
  level.flow = flow_segment_statistics(level.features, w, level.height, b, kFeatureChannels, flow);

  // A column is near the flow when a column that a band row's map moves lies within r of it.
  std::vector<std::uint8_t> moved(w, 0);
  if (level.flow) {
    const std::uint32_t rows = std::min(b, level.flow->rows);
    for (std::uint32_t k = 0; k < rows; ++k) {
      const std::uint32_t* inverse = level.flow->inverse.data() + std::size_t{k} * w;
      for (std::uint32_t c = 0; c < w; ++c) moved[c] |= inverse[c] != c ? 1 : 0;
    }
  }
  // The counts at the two ends of a window differ exactly when a moved column lies inside it,
  // whatever r is. With r = 2 and column 5 the only moved one, columns 3 to 7 are flagged.
  std::vector<std::uint32_t> moved_before(std::size_t{w} + 1, 0);  // moved columns left of c
  for (std::uint32_t c = 0; c < w; ++c) moved_before[c + 1] = moved_before[c] + moved[c];
  level.near_flow.assign(w, 0);
  for (std::uint32_t c = 0; c < w; ++c) {
    const std::uint32_t first = c >= r ? c - r : 0;
    const auto last =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{c} + r, w - 1));
    level.near_flow[c] = moved_before[last + 1] != moved_before[first] ? 1 : 0;
  }

  std::vector<std::uint64_t> energy(w);
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, w),
                    [&](const tbb::blocked_range<std::uint32_t>& cols) {
                      for (std::uint32_t c = cols.begin(); c != cols.end(); ++c) {
                        energy[c] = flow_energy(level, c);
                      }
                    });

  level.threshold.assign(w, 0);
  std::vector<std::uint64_t> prefix(std::size_t{w} + 1, 0);
  for (std::uint32_t c = 0; c < w; ++c) prefix[c + 1] = prefix[c] + energy[c];
  for (std::uint32_t c = 0; c < w; ++c) {
    const std::uint32_t first = c >= r ? c - r : 0;
    const std::uint32_t last =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{c} + r, w - 1));
    // Sums the energies of columns c − r to c + r, clipped at the sides. A sum of 1000 at 150
    // percent gives 1500 away from the flow but 1000 near it, where the percentage is capped at
    // 100. The 128-bit product cannot wrap before the clamp below.
    const unsigned __int128 e = prefix[last + 1] - prefix[first];
    const std::uint32_t percent = level.near_flow[c]
                                      ? std::min<std::uint32_t>(options.threshold_percent, 100)
                                      : options.threshold_percent;
    const unsigned __int128 t = e * percent / 100;
    level.threshold[c] = t > 2147483647u ? 2147483647u : static_cast<std::uint32_t>(t);
  }
  level.base_penalty = options.base_penalty;
}

std::vector<FillLevel> build_pyramid(const PixelView& features, std::uint32_t band_rows,
                                     std::uint32_t levels, const FillOptions& options) {
  // Holds six shapes, so levels must not exceed 6: the loop below reads shapes[k] for every k
  // under it.
  LevelShape shapes[6];
  pyramid_shapes(features.width, features.rows, band_rows, options.patch_radius, shapes);
  std::vector<FillLevel> pyramid;
  pyramid.reserve(levels);
  pyramid.push_back(finest_level(features, band_rows, options));
  for (std::uint32_t k = 1; k < levels; ++k)
    pyramid.push_back(coarser_level(pyramid.back(), shapes[k]));
  tbb::parallel_for(std::uint32_t{0}, levels,
                    [&](std::uint32_t k) { prepare_level(pyramid[k], options); });
  pyramid[0].mirrored_allowed = options.mirror_candidates == 1;
  return pyramid;
}

}  // namespace tunsel::fill::synthesis
