/*
 * Sizes a fill from dimensions and options alone, without looking at a pixel. plan_search first
 * turns away sizes in which no whole patch fits, then has pyramid_shapes halve the image into
 * levels, and prices an exhaustive search of the coarsest one with coarse_candidate_positions. If
 * the price is over the limit, the column range is narrowed to what fits, and if even the minimum
 * range is too dear the plan returns before synthesizes is set.
 */
#include "tunsel-fill/search_plan.h"

#include <algorithm>

#include "tunsel-fill/limits.h"

namespace tunsel::fill {
namespace {

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return p > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(p);
}

}  // namespace

// Band rows round up while height and width round down, and halving stops before a level gets too
// small to search. With width 100, 60 known rows, 20 band rows and radius 3, the levels are 100 ×
// 80, 50 × 40 and 25 × 20 with bands of 20, 10 and 5; the next would have height 10, below 3 + 6 +
// 3, so 3 is returned.
std::uint32_t pyramid_shapes(std::uint32_t width, std::uint32_t known_rows, std::uint32_t band_rows,
                             std::uint32_t patch_radius, LevelShape (&shapes)[6]) {
  const std::uint64_t r = patch_radius;
  shapes[0] = {width, known_rows + band_rows, band_rows};
  std::uint32_t levels = 1;
  while (levels < 6) {
    const LevelShape& last = shapes[levels - 1];
    const std::uint64_t b = (std::uint64_t{last.band_rows} + 1) / 2;
    const std::uint64_t h = last.height / 2;
    const std::uint64_t w = last.width / 2;
    if (b < 2 || h < b + 2 * r + 3 || w < 4 * r + 2) break;
    shapes[levels++] = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                        static_cast<std::uint32_t>(b)};
  }
  return levels;
}

std::uint64_t coarse_candidate_positions(const LevelShape& coarsest, std::uint32_t levels,
                                         std::uint32_t range, const FillOptions& options) {
  const std::uint64_t r = options.patch_radius;
  const std::uint64_t pixels = std::uint64_t{coarsest.band_rows} * coarsest.width;
  // Candidate rows b + r … h − 1 − r and columns r … w − 1 − r.
  const std::uint64_t low_row = coarsest.band_rows + r;
  // For height 20, band 5 and radius 3 the rows are 8 to 16, and 20 - 3 - 8 gives 9. The test
  // keeps the unsigned subtraction from wrapping.
  const std::uint64_t rows = coarsest.height >= low_row + r + 1 ? coarsest.height - r - low_row : 0;
  const std::uint64_t valid_columns = coarsest.width > 2 * r ? coarsest.width - 2 * r : 0;
  const std::uint64_t columns = std::min(2 * std::uint64_t{range} + 1, valid_columns);
  const std::uint64_t orientations = levels == 1 && options.mirror_candidates == 1 ? 2 : 1;
  // Must match synthesize_coarsest: one initial pass, then at least one round even when iterations
  // is 0.
  const std::uint64_t passes = 1 + std::max<std::uint64_t>(1, options.iterations);
  return saturating_mul(saturating_mul(saturating_mul(pixels, rows), columns),
                        orientations * passes);
}

SearchPlan plan_search(std::uint32_t width, std::uint32_t known_rows, std::uint32_t band_rows,
                       const FillOptions& options) {
  SearchPlan plan;
  const std::uint64_t r = options.patch_radius;
  if (band_rows == 0 || 2 * r >= width || 2 * r >= known_rows) return plan;
  // Level heights are 32-bit; callers bound their images far below this.
  if (std::uint64_t{known_rows} + band_rows > UINT32_MAX) return plan;
  LevelShape shapes[6];
  plan.levels = pyramid_shapes(width, known_rows, band_rows, options.patch_radius, shapes);
  plan.coarsest = shapes[plan.levels - 1];
  const std::uint64_t min_range = 2 * r + 1;
  // The range is given in full-size pixels, so it is halved once per level: 64 over three levels
  // becomes 16.
  plan.full_range = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(min_range, options.search_range >> (plan.levels - 1)));
  plan.search_range = plan.full_range;
  plan.candidate_positions =
      coarse_candidate_positions(plan.coarsest, plan.levels, plan.full_range, options);
  if (plan.candidate_positions > limits::kMaxCoarseCandidatePositions) {
    // The widest range that fits: the count grows with 2 range + 1 columns.
    const std::uint64_t per_column =
        coarse_candidate_positions(plan.coarsest, plan.levels, 0, options);
    // per_column cannot be 0 here, since a count above the limit needs every factor to be nonzero.
    // 40 affordable columns give range 19, which uses 39 of them.
    const std::uint64_t columns = limits::kMaxCoarseCandidatePositions / per_column;
    const std::uint64_t range = columns >= 1 ? (columns - 1) / 2 : 0;
    if (range < min_range) {
      plan.candidate_positions = 0;
      return plan;  // mirrored: even the narrowest search does not fit
    }
    plan.search_range = static_cast<std::uint32_t>(range);
    plan.candidate_positions =
        coarse_candidate_positions(plan.coarsest, plan.levels, plan.search_range, options);
    plan.narrowed = true;
  }
  plan.synthesizes = true;
  return plan;
}

}  // namespace tunsel::fill
