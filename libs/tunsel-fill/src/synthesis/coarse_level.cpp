/*
 * Fills the coarsest band from nothing, then improves it by alternating search and vote. The
 * initial pass works upward from the known rows, copying one source per pixel, so each row has
 * finished rows below it to match. Each later round searches again with full patches against a
 * band that stays fixed, and vote then rewrites that band as a blend of what overlapping patches
 * propose. Assignments carry the choices from one step to the next, and the features in the level
 * carry the picture they are judged against.
 */
#include "synthesis/coarse_level.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "synthesis/patch_search.h"

namespace tunsel::fill::synthesis {

Assignments synthesize_coarsest(FillLevel& level, std::uint32_t range, const FillOptions& options,
                                std::uint64_t& visited) {
  const std::uint32_t w = level.width;
  const std::uint32_t b = level.band_rows;
  Assignments assignments(std::size_t{w} * b);
  std::atomic<std::uint64_t> tried{0};
  constexpr std::uint32_t kColumnGrain = 4;

  // Initial pass, from the row touching the known rows outward. Its distances read only the
  // rows below, so the columns of a row are independent; each copies its source at once so
  // that the next row up compares against it.
  for (std::uint32_t i = b; i-- > 0;) {
    // parallel_for returns only when the whole row is done, which is what lets the next row up
    // read it.
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, w, kColumnGrain),
                      [&](const tbb::blocked_range<std::uint32_t>& cols) {
                        std::uint64_t count = 0;
                        // The left neighbour's source, one column on, is often as good a
                        // match here; it is only costed first.
                        PatchAssignment hint;
                        for (std::uint32_t j = cols.begin(); j != cols.end(); ++j) {
                          PatchAssignment a = search_best_patch(
                              level, j, i, range, options.offset_penalty, true, count, &hint);
                          assignments[std::size_t{i} * w + j] = a;
                          copy_pixel(level, source_of(level, a, j, i), j, i);
                          hint = a;
                          // Stepping right with the pixel keeps the same offset. A hint that is
                          // straight or has left the search window is ignored by
                          // search_best_patch, so the chunk boundaries, where the hint starts
                          // unset, do not change the result.
                          hint.x += 1;
                        }
                        // Relaxed order is enough: only the total matters, and it is read after
                        // the parallel loops have joined.
                        tried.fetch_add(count, std::memory_order_relaxed);
                      });
  }

  // Rounds of search and vote; the band stays fixed during a search, so every pixel is
  // independent.
  const std::uint32_t rounds = std::max<std::uint32_t>(1, options.iterations);
  const std::size_t pixels = std::size_t{w} * b;
  for (std::uint32_t round = 0; round < rounds; ++round) {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, pixels, kColumnGrain),
        [&](const tbb::blocked_range<std::size_t>& range_of_pixels) {
          std::uint64_t count = 0;
          for (std::size_t k = range_of_pixels.begin(); k != range_of_pixels.end(); ++k) {
            const auto i = static_cast<std::uint32_t>(k / w);
            const auto j = static_cast<std::uint32_t>(k % w);
            // The pixel's last choice is costed first.
            const PatchAssignment last = assignments[k];
            // Only the position of the last choice is reused. Its cost is worked out again,
            // because the band has changed since and the initial pass compared only the rows
            // below.
            assignments[k] =
                search_best_patch(level, j, i, range, options.offset_penalty, false, count, &last);
          }
          tried.fetch_add(count, std::memory_order_relaxed);
        });
    vote(level, assignments);
  }
  visited += tried.load();
  return assignments;
}

// Pixel (j, i) lies in the patch of every band pixel within r of it, and each of those patches
// proposes the source that falls on (j, i) when the patch is laid over its own source.
void vote(FillLevel& level, const Assignments& assignments) {
  const std::uint32_t w = level.width;
  const std::uint32_t b = level.band_rows;
  const std::uint32_t r = level.radius;
  const std::uint64_t patch_area = std::uint64_t{2 * r + 1} * (2 * r + 1);
  const std::size_t pixels = std::size_t{w} * b;
  // The voted band is built aside: every vote reads sources in the known rows only.
  Bytes features(pixels * kFeatureChannels);
  // Starting from the current band lets a pixel that receives no weight keep its value.
  std::memcpy(features.data(), level.features.data(), features.size());
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, b),
                    [&](const tbb::blocked_range<std::uint32_t>& rows) {
                      for (std::uint32_t i = rows.begin(); i != rows.end(); ++i) {
                        for (std::uint32_t j = 0; j < w; ++j) {
                          std::uint64_t sums[kFeatureChannels] = {0, 0, 0};
                          std::uint64_t total = 0;
                          const std::uint32_t i_first = i >= r ? i - r : 0;
                          const std::uint32_t i_last = std::min(i + r, b - 1);
                          const std::uint32_t j_first = j >= r ? j - r : 0;
                          const std::uint32_t j_last = std::min(j + r, w - 1);
                          for (std::uint32_t ii = i_first; ii <= i_last; ++ii) {
                            for (std::uint32_t jj = j_first; jj <= j_last; ++jj) {
                              const PatchAssignment& a = assignments[std::size_t{ii} * w + jj];
                              // The cost is averaged over the patch, and the 64 keeps a perfect
                              // match from dividing by zero or outweighing everything. With radius
                              // 2, cost 0 weighs 1048576 / 64 = 16384, and cost 2500 weighs
                              // 1048576 / (100 + 64) = 6393.
                              const std::uint64_t denominator = a.cost / patch_area + 64;
                              // Beyond this the integer weight would be 0, so the proposal can be
                              // dropped early.
                              if (denominator > 1048576) continue;
                              const std::uint64_t weight = 1048576 / denominator;
                              SourcePixel s;
                              if (a.straight) {
                                // A straight neighbour proposes this pixel's own straight source,
                                // not the neighbour's.
                                s = {level.straight_column(j, i), b};
                              } else {
                                const std::int64_t dy = std::int64_t{i} - ii;
                                // If pixel (10, 4) chose source (40, 12), it proposes (41, 14) for
                                // pixel (11, 6), or (41, 10) when mirrored, since rows then run
                                // the other way. valid_source kept the whole patch in the known
                                // rows, so the shifted source is there too.
                                s.x = static_cast<std::uint32_t>(std::int64_t{a.x} + j - jj);
                                s.y = static_cast<std::uint32_t>(a.mirrored ? a.y - dy : a.y + dy);
                              }
                              const std::uint8_t* source = level.feature(s.x, s.y);
                              for (std::uint32_t c = 0; c < kFeatureChannels; ++c)
                                sums[c] += weight * source[c];
                              total += weight;
                            }
                          }
                          if (total == 0)
                            continue;  // nothing proposed with any weight: the pixel stays
                          const std::size_t to = std::size_t{i} * w + j;
                          // Adding half the total rounds to nearest: a sum of 8 over a total of 3
                          // gives 3, not 2.
                          for (std::uint32_t c = 0; c < kFeatureChannels; ++c)
                            features[to * kFeatureChannels + c] =
                                static_cast<std::uint8_t>((sums[c] + total / 2) / total);
                        }
                      }
                    });
  // The band is the first rows of the buffer, so this leaves the known rows and the padding
  // untouched.
  std::memcpy(level.features.data(), features.data(), features.size());
}

}  // namespace tunsel::fill::synthesis
