// Patch comparison and the candidate rules that every pass of the synthesis shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "synthesis/fill_level.h"

namespace tunsel::fill::synthesis {

// Distance between the patch around target (a, p0) and the candidate's patch, over the three
// feature channels; known target rows count twice. Initial distances compare only the rows
// below p0 (already filled or known). Stops after the first row at which the sum reaches
// `bound`; saturates at 4294967295.
std::uint32_t patch_distance(const FillLevel& level, std::uint32_t a, std::uint32_t p0,
                             const PatchAssignment& candidate, bool initial, std::uint32_t bound);

// The running best for one target pixel. A candidate replaces the best only when strictly
// cheaper, so the straight candidate (tried first) wins ties, then the one found first.
class CandidateSearch {
 public:
  CandidateSearch(const FillLevel& level, std::uint32_t a, std::uint32_t p0, bool initial,
                  std::uint32_t offset_penalty);

  // Starts from the straight extension.
  void start_straight();
  // Starts from an assignment, recomputing its cost.
  void start_from(const PatchAssignment& assignment);
  // Tries source (x, y) in one orientation; the caller checks that the position is valid.
  void try_source(std::uint32_t x, std::uint32_t y, bool mirrored);
  // Tries a position if it is a valid source and, when mirrored, mirroring is allowed here.
  void try_if_valid(std::int64_t x, std::int64_t y, bool mirrored);

  const PatchAssignment& best() const { return best_; }

  // The cost of searched candidate (x, y) when it is below `limit`; otherwise some value at
  // or above it (the comparison stops once the sum reaches what is left of the limit).
  std::uint64_t searched_cost_below(std::uint32_t x, std::uint32_t y, bool mirrored,
                                    std::uint64_t limit) const;
  // Makes `assignment` (with its cost) the best, whatever the order it was found in.
  void replace_best(const PatchAssignment& assignment) { best_ = assignment; }

 private:
  std::uint32_t cost_of(const PatchAssignment& candidate, std::uint32_t bound) const;
  // patch_distance of a searched candidate, with the target's rows worked out once.
  std::uint32_t searched_distance(std::uint32_t x, std::uint32_t y, bool mirrored,
                                  std::uint64_t bound) const;
  // The same against the widened target rows, `Groups` groups of eight bytes a row.
  template <std::uint32_t Groups>
  std::uint32_t widened_distance(const std::uint8_t* source, std::ptrdiff_t source_step,
                                 std::uint64_t bound) const;

  // Patches up to this radius keep their target rows widened to 16 bits, since every
  // candidate of the pixel is compared with the same rows: a row is then at most
  // (2 × 4 + 1) × 3 = 27 bytes, four groups of eight.
  static constexpr std::uint32_t kWidenedRadius = 4;
  static constexpr std::uint32_t kWidenedGroups = 4;
  static_assert(kWidenedGroups * 8 >= (2 * kWidenedRadius + 1) * kFeatureChannels);

  const FillLevel& level_;
  std::uint32_t a_;
  std::uint32_t p0_;
  bool initial_;
  std::uint32_t offset_penalty_;
  std::uint32_t row_first_;
  std::uint32_t row_last_;
  std::uint32_t col_first_;
  std::size_t row_bytes_;  // bytes of one patch row, clipped to the image
  PatchAssignment best_;
  // Groups of eight bytes in a widened target row; 0 when the rows are read from the level.
  std::uint32_t groups_ = 0;
  __m128i tail_mask_;  // the bytes of a source row's last group that lie in the patch
  // Target rows row_first_ … row_last_, kWidenedGroups groups each, zero past row_bytes_.
  __m128i target_[(2 * kWidenedRadius + 1) * kWidenedGroups];
};

// The exhaustive search of the coarsest level: every candidate row, `range` columns either
// side, mirrored too where allowed. Adds the positions visited to `visited`. The answer is the
// first of the cheapest candidates in the search order (the straight one, then rows, columns,
// non-mirrored before mirrored). `hint`, a candidate likely to be cheap (the pixel's last
// choice, a neighbour's), is costed first: it only lets poor candidates be abandoned sooner,
// and the answer is the same with or without it.
PatchAssignment search_best_patch(const FillLevel& level, std::uint32_t a, std::uint32_t p0,
                                  std::uint32_t range, std::uint32_t offset_penalty, bool initial,
                                  std::uint64_t& visited, const PatchAssignment* hint = nullptr);

// Writes every band pixel's features from its source pixel.
void copy_patch_into_band(FillLevel& level, const Assignments& assignments);

}  // namespace tunsel::fill::synthesis
