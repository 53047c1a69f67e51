/*
 * Finds the source whose surroundings best match those of a band pixel. A CandidateSearch fixes
 * one target patch at construction, holds the best choice so far and compares candidates with it;
 * search_best_patch drives it over a whole window, while other callers feed it single proposals. A
 * straight candidate costs its column's threshold plus its distance, any other a penalty growing
 * with its column offset plus its distance. The best cost is passed down as a bound, so that
 * losing candidates are dropped after a few rows. copy_patch_into_band finally writes chosen
 * sources into the band.
 */
#include "synthesis/patch_search.h"

#include <algorithm>
#include <emmintrin.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace tunsel::fill::synthesis {
namespace {

// Σ (t − s)² over n bytes, 16 at a time. Reads up to 15 bytes past n from both rows (the
// level's padding keeps that inside the buffer) and masks them off.
inline std::uint32_t squared_difference(const std::uint8_t* t, const std::uint8_t* s,
                                        std::size_t n) {
  // The entries not listed are zero, so a load starting 16 - m bytes in yields m bytes of 0xFF
  // followed by zeros. With 5 bytes left it starts at index 11.
  alignas(16) static constexpr std::uint8_t kTailMask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  auto add = [&](__m128i a, __m128i b) {
    // Bytes are widened to 16 bits first, because differences run from -255 to 255. The
    // multiply-add then squares them and sums neighbouring pairs into 32-bit lanes.
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  };
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
  }
  if (k < n) {
    const __m128i mask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMask + 16 - (n - k)));
    add(_mm_and_si128(mask, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k))),
        _mm_and_si128(mask, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k))));
  }
  // Folds four lanes into one: the halves are swapped and added, then the neighbouring lanes.
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
}

}  // namespace

// The patch is clipped at the image borders, so the distances of two candidates compare fairly
// only for the same target pixel. Once the sum reaches bound the loop stops, and the result then
// says only that the distance is not below bound.
std::uint32_t patch_distance(const FillLevel& level, std::uint32_t a, std::uint32_t p0,
                             const PatchAssignment& candidate, bool initial, std::uint32_t bound) {
  const std::uint32_t r = level.radius;
  const std::uint32_t w = level.width;
  // In the initial pass row p0 and the rows above it are not filled yet, so only the rows below
  // count. With radius 0 that leaves no rows and the distance is 0.
  const std::uint32_t row_first = initial ? p0 + 1 : (p0 >= r ? p0 - r : 0);
  const std::uint32_t row_last = std::min(p0 + r, level.height - 1);
  const std::uint32_t col_first = a >= r ? a - r : 0;
  const std::uint32_t col_last = std::min(a + r, w - 1);
  const std::size_t n = std::size_t{col_last - col_first + 1} * kFeatureChannels;
  const bool mapped = candidate.straight && level.flow.has_value();
  std::uint64_t sum = 0;
  for (std::uint32_t p = row_first; p <= row_last; ++p) {
    const std::uint8_t* target = level.feature(col_first, p);
    std::uint32_t row_sum = 0;
    if (candidate.straight) {
      const std::uint32_t b = level.band_rows;
      if (mapped && p < level.flow->rows) {
        const std::uint32_t* inverse = level.flow->inverse.data() + std::size_t{p} * w;
        for (std::uint32_t v = col_first; v <= col_last; ++v) {
          // One pixel at a time: the mapped sources are not side by side.
          const std::uint8_t* t = level.feature(v, p);
          // A straight candidate is compared as if the edge row b were continued through the
          // patch, each pixel against the edge column the flow map gives for it.
          const std::uint8_t* f = level.feature(inverse[v], b);
          for (std::uint32_t c = 0; c < kFeatureChannels; ++c) {
            const int d = int{t[c]} - int{f[c]};
            row_sum += static_cast<std::uint32_t>(d * d);
          }
        }
      } else {
        // Where no flow map covers the row, straight columns are the columns themselves, so the
        // edge row can be compared as one run.
        row_sum = squared_difference(target, level.feature(col_first, b), n);
      }
    } else {
      // For rows above p0 the unsigned difference wraps and the addition wraps back. With p0 = 5
      // and y = 20, target row 3 reads source row 18, or 22 when mirrored.
      const std::uint32_t source_row =
          candidate.mirrored ? candidate.y - (p - p0) : candidate.y + (p - p0);
      const std::uint32_t source_col = col_first + candidate.x - a;
      row_sum = squared_difference(target, level.feature(source_col, source_row), n);
    }
    // Known rows count double, as they are real samples while band rows are earlier guesses.
    // widened_distance and searched_distance must weigh rows the same way, since their costs
    // compete with this one.
    sum += p >= level.band_rows ? std::uint64_t{row_sum} * 2 : row_sum;
    if (sum >= bound) break;
  }
  return sum > kUnknownCost ? kUnknownCost : static_cast<std::uint32_t>(sum);
}

// Works out the clipped window once for all candidates and, for small radii, widens the target
// rows ahead of time. That copy is taken here, so the band rows it covers must be in place before
// construction and later changes to them are not seen.
CandidateSearch::CandidateSearch(const FillLevel& level, std::uint32_t a, std::uint32_t p0,
                                 bool initial, std::uint32_t offset_penalty)
    : level_(level), a_(a), p0_(p0), initial_(initial), offset_penalty_(offset_penalty) {
  const std::uint32_t r = level.radius;
  row_first_ = initial ? p0 + 1 : (p0 >= r ? p0 - r : 0);
  row_last_ = std::min(p0 + r, level.height - 1);
  col_first_ = a >= r ? a - r : 0;
  row_bytes_ = std::size_t{std::min(a + r, level.width - 1) - col_first_ + 1} * kFeatureChannels;
  // Larger patches skip the widened copy, and searched_distance then compares raw bytes.
  if (r > kWidenedRadius) return;
  // A radius of 3 away from the borders gives 7 pixels or 21 bytes, hence 3 groups with 5 bytes in
  // the last. searched_distance handles at most 4 groups, so kWidenedRadius must keep a row within
  // 32 bytes.
  groups_ = static_cast<std::uint32_t>((row_bytes_ + 7) / 8);
  // Loads of eight bytes read up to seven bytes past a row, inside the level's padding.
  const std::size_t tail = row_bytes_ - std::size_t{groups_ - 1} * 8;
  alignas(16) std::uint8_t mask[16] = {};
  for (std::size_t k = 0; k < tail; ++k) mask[k] = 0xFF;
  tail_mask_ = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
  const __m128i zero = _mm_setzero_si128();
  for (std::uint32_t p = row_first_; p <= row_last_; ++p) {
    const std::uint8_t* t = level.feature(col_first_, p);
    __m128i* out = target_ + std::size_t{p - row_first_} * kWidenedGroups;
    for (std::uint32_t g = 0; g < groups_; ++g) {
      __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + 8 * g));
      // The last group may take in bytes beyond the patch; both sides are masked alike so that
      // these add nothing.
      if (g + 1 == groups_) bytes = _mm_and_si128(bytes, tail_mask_);
      out[g] = _mm_unpacklo_epi8(bytes, zero);
    }
  }
}

// The number of groups is a template argument so that the work for a row is unrolled without an
// inner loop. source points at the row matching row_first_, and source_step is negative for
// mirrored candidates, whose rows are read upward.
template <std::uint32_t Groups>
std::uint32_t CandidateSearch::widened_distance(const std::uint8_t* source,
                                                std::ptrdiff_t source_step,
                                                std::uint64_t bound) const {
  const __m128i zero = _mm_setzero_si128();
  const __m128i* target = target_;
  // Σ (t − s)² over the eight bytes of group g, as four 32-bit sums.
  const auto group = [&](std::uint32_t g) {
    __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 8 * g));
    if (g + 1 == Groups) bytes = _mm_and_si128(bytes, tail_mask_);
    const __m128i d = _mm_sub_epi16(target[g], _mm_unpacklo_epi8(bytes, zero));
    return _mm_madd_epi16(d, d);
  };
  std::uint64_t sum = 0;
  for (std::uint32_t p = row_first_; p <= row_last_; ++p) {
    __m128i acc = group(0);
    if constexpr (Groups > 1) acc = _mm_add_epi32(acc, group(1));
    if constexpr (Groups > 2) acc = _mm_add_epi32(acc, group(2));
    if constexpr (Groups > 3) acc = _mm_add_epi32(acc, group(3));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
    const auto row_sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(acc));
    sum += p >= level_.band_rows ? std::uint64_t{row_sum} * 2 : row_sum;
    if (sum >= bound) break;
    // Target rows are stored kWidenedGroups apart however many groups are in use, as the
    // constructor laid them out.
    target += kWidenedGroups;
    source += source_step;
  }
  return sum > kUnknownCost ? kUnknownCost : static_cast<std::uint32_t>(sum);
}

std::uint32_t CandidateSearch::searched_distance(std::uint32_t x, std::uint32_t y, bool mirrored,
                                                 std::uint64_t bound) const {
  // The source window is clipped exactly like the target: with a = 1 and radius 2 it starts at
  // column 0, so x = 30 starts at 29.
  const std::uint32_t source_col = col_first_ + x - a_;
  if (groups_ > 0) {
    // With p0 = 5 and radius 2 the full patch starts at offset -2, so for y = 20 the source starts
    // at row 18, or at 22 when mirrored. In the initial pass the offset is 1.
    const std::int64_t offset = std::int64_t{row_first_} - p0_;  // first target row from p0
    const std::uint8_t* source =
        level_.feature(source_col, static_cast<std::uint32_t>(y + (mirrored ? -offset : offset)));
    const auto row_step = static_cast<std::ptrdiff_t>(std::size_t{level_.width} * kFeatureChannels);
    const std::ptrdiff_t step = mirrored ? -row_step : row_step;
    switch (groups_) {
      case 1: return widened_distance<1>(source, step, bound);
      case 2: return widened_distance<2>(source, step, bound);
      case 3: return widened_distance<3>(source, step, bound);
      default: return widened_distance<4>(source, step, bound);
    }
  }
  std::uint64_t sum = 0;
  for (std::uint32_t p = row_first_; p <= row_last_; ++p) {
    const std::uint32_t source_row = mirrored ? y - (p - p0_) : y + (p - p0_);
    const std::uint32_t row_sum = squared_difference(
        level_.feature(col_first_, p), level_.feature(source_col, source_row), row_bytes_);
    sum += p >= level_.band_rows ? std::uint64_t{row_sum} * 2 : row_sum;
    if (sum >= bound) break;
  }
  return sum > kUnknownCost ? kUnknownCost : static_cast<std::uint32_t>(sum);
}

// For a searched candidate this is the distance alone and the caller adds the penalty, whereas a
// straight cost already includes its threshold and ignores bound.
std::uint32_t CandidateSearch::cost_of(const PatchAssignment& candidate,
                                       std::uint32_t bound) const {
  if (candidate.straight) {
    const std::uint32_t threshold = level_.threshold[a_];
    return saturating_add(
        threshold, patch_distance(level_, a_, p0_, candidate, initial_, kUnknownCost - threshold));
  }
  return searched_distance(candidate.x, candidate.y, candidate.mirrored != 0, bound);
}

// A result below limit is the exact cost; anything else means only that the candidate does not
// beat limit. limit is 64 bits wide because it may be one more than the largest 32-bit cost.
std::uint64_t CandidateSearch::searched_cost_below(std::uint32_t x, std::uint32_t y, bool mirrored,
                                                   std::uint64_t limit) const {
  const std::uint64_t offset = a_ > x ? a_ - x : x - a_;
  const std::uint64_t penalty = level_.base_penalty + std::uint64_t{offset_penalty_} * offset;
  // With base penalty 100, 4 per column and an offset of 15, the penalty is 160, so a limit of 150
  // is settled without reading a pixel.
  if (penalty >= limit) return limit;
  const std::uint64_t cost = penalty + searched_distance(x, y, mirrored, limit - penalty);
  return std::min<std::uint64_t>(cost, kUnknownCost);
}

void CandidateSearch::start_straight() {
  best_ = PatchAssignment{0, 0, 0, 1, 0};
  best_.cost = cost_of(best_, kUnknownCost);
}

// Takes the assignment as the best without a contest but works out its cost anew: the stored one
// may be unknown, come from the initial pass with its fewer rows, or refer to a band that has
// changed since.
void CandidateSearch::start_from(const PatchAssignment& assignment) {
  best_ = assignment;
  if (assignment.straight) {
    best_.cost = cost_of(best_, kUnknownCost);
    return;
  }
  const std::uint64_t offset = a_ > assignment.x ? a_ - assignment.x : assignment.x - a_;
  const std::uint64_t penalty =
      std::min<std::uint64_t>(kUnknownCost, level_.base_penalty + offset_penalty_ * offset);
  best_.cost = saturating_add(static_cast<std::uint32_t>(penalty),
                              cost_of(best_, kUnknownCost - static_cast<std::uint32_t>(penalty)));
}

// Only a strictly lower cost replaces the best, so on a tie the candidate tried first stays and
// the order of calls matters.
void CandidateSearch::try_source(std::uint32_t x, std::uint32_t y, bool mirrored) {
  const PatchAssignment candidate{x, y, kUnknownCost, 0, static_cast<std::uint8_t>(mirrored)};
  if (candidate.same_source(best_)) return;
  const std::uint64_t offset = a_ > x ? a_ - x : x - a_;
  const std::uint64_t penalty = level_.base_penalty + std::uint64_t{offset_penalty_} * offset;
  // Past this test the penalty is below a 32-bit cost, so the cast loses nothing and the remaining
  // bound is at least 1.
  if (penalty >= best_.cost) return;
  const auto p = static_cast<std::uint32_t>(penalty);
  const std::uint32_t cost = saturating_add(p, searched_distance(x, y, mirrored, best_.cost - p));
  if (cost < best_.cost) {
    best_ = candidate;
    best_.cost = cost;
  }
}

// Coordinates are signed so that a shift past the left or top edge is rejected here instead of
// wrapping to a large unsigned value. Whether mirroring is allowed depends on the target column,
// not on the source.
void CandidateSearch::try_if_valid(std::int64_t x, std::int64_t y, bool mirrored) {
  if (!level_.valid_source(x, y)) return;
  if (mirrored && !level_.mirrored_at(a_)) return;
  try_source(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), mirrored);
}

// Tries each valid source within range columns of a, over all valid rows, with the straight choice
// as the one to beat. When the window is empty the straight choice is returned.
PatchAssignment search_best_patch(const FillLevel& level, std::uint32_t a, std::uint32_t p0,
                                  std::uint32_t range, std::uint32_t offset_penalty, bool initial,
                                  std::uint64_t& visited, const PatchAssignment* hint) {
  CandidateSearch search(level, a, p0, initial, offset_penalty);
  search.start_straight();
  const std::uint32_t r = level.radius;
  const std::uint32_t b = level.band_rows;
  // Without this test y_last could fall below y_first or wrap.
  if (level.height < b + 2 * r + 1) return search.best();
  const std::uint32_t x_first = std::max<std::int64_t>(std::int64_t{a} - range, r);
  const std::uint32_t x_last = std::min<std::int64_t>(std::int64_t{a} + range, level.width - 1 - r);
  // Near a border a small range may miss the valid columns: a = 0, range 2 and radius 5 give
  // columns 5 to 2.
  if (x_first > x_last) return search.best();
  const bool mirrored = level.mirrored_at(a);
  const std::uint32_t y_first = b + r;
  const std::uint32_t y_last = level.height - 1 - r;
  // Counts the whole window, including candidates dropped early, so the figure does not depend on
  // the hint or on timing. Rows 8 to 16 and columns 3 to 17 add 9 × 15 = 135, or 270 with
  // mirroring.
  visited += std::uint64_t{y_last - y_first + 1} * (x_last - x_first + 1) * (mirrored ? 2 : 1);

  // Candidates are numbered in the search order, the straight one 0. The best is always the
  // first of the cheapest seen so far, so a candidate before it in the order wins on an equal
  // cost and one after it only on a lower one: the answer does not depend on which candidates
  // were costed first.
  const auto order_of = [&](std::uint32_t x, std::uint32_t y, bool m) {
    // With width 25, source (3, 8) is number 407 and its mirrored twin 408.
    return ((std::uint64_t{y} * level.width + x) << 1) + (m ? 1 : 0) + 1;
  };
  std::uint64_t best_order = 0;
  if (hint != nullptr && hint->is_set() && !hint->straight && hint->y >= y_first &&
      hint->y <= y_last && hint->x >= x_first && hint->x <= x_last &&
      (hint->mirrored == 0 || mirrored)) {
    const bool m = hint->mirrored != 0;
    // The straight choice comes before every hint in the order, so the hint has to be strictly
    // cheaper. A good hint lowers the bound before the scan begins, which is its whole purpose.
    const std::uint64_t cost = search.searched_cost_below(hint->x, hint->y, m, search.best().cost);
    if (cost < search.best().cost) {
      search.replace_best(
          PatchAssignment{hint->x, hint->y, static_cast<std::uint32_t>(cost), 0, hint->mirrored});
      best_order = order_of(hint->x, hint->y, m);
    }
  }
  const auto consider = [&](std::uint32_t x, std::uint32_t y, bool m) {
    const std::uint64_t order = order_of(x, y, m);
    if (order == best_order) return;  // costed already
    // The extra 1 lets an earlier candidate win a tie against the hint. If the hint, number 900,
    // costs 500, then number 407 also wins at 500, while number 1000 needs 499 or less.
    const std::uint64_t limit = std::uint64_t{search.best().cost} + (order < best_order ? 1 : 0);
    const std::uint64_t cost = search.searched_cost_below(x, y, m, limit);
    if (cost < limit) {
      search.replace_best(PatchAssignment{x, y, static_cast<std::uint32_t>(cost), 0,
                                          static_cast<std::uint8_t>(m ? 1 : 0)});
      best_order = order;
    }
  };
  for (std::uint32_t y = y_first; y <= y_last; ++y) {
    for (std::uint32_t x = x_first; x <= x_last; ++x) {
      consider(x, y, false);
      if (mirrored) consider(x, y, true);
    }
  }
  return search.best();
}

// Gives each band pixel the one source its own assignment names, where vote would blend several.
// Costs stored in the assignments still refer to the band as it was before the copy.
void copy_patch_into_band(FillLevel& level, const Assignments& assignments) {
  // Sources lie in the known rows, so band pixels are independent.
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, level.band_rows),
                    [&](const tbb::blocked_range<std::uint32_t>& rows) {
                      for (std::uint32_t i = rows.begin(); i != rows.end(); ++i) {
                        for (std::uint32_t j = 0; j < level.width; ++j) {
                          const PatchAssignment& a = assignments[std::size_t{i} * level.width + j];
                          copy_pixel(level, source_of(level, a, j, i), j, i);
                        }
                      }
                    });
}

}  // namespace tunsel::fill::synthesis
