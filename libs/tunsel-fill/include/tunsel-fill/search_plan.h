// The coarsest level's exhaustive search, planned from the shapes alone before any pixel is
// compared, so that its work is bounded (limits::kMaxCoarseCandidatePositions) and the same
// on every machine.
#pragma once

#include <cstdint>

#include "tunsel-fill/fill_options.h"

namespace tunsel::fill {

// The shape of one pyramid level: width, height (band and known rows) and band rows.
struct LevelShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t band_rows = 0;
};

struct SearchPlan {
  // False when synthesis does not run: no band, too little image for a patch, or a search
  // that does not fit the budget even at its narrowest. The band is then mirrored.
  bool synthesizes = false;
  std::uint32_t levels = 0;        // pyramid levels, the finest included
  LevelShape coarsest{};           // the level that searches exhaustively
  std::uint32_t full_range = 0;    // max(2r + 1, search_range >> (levels − 1))
  std::uint32_t search_range = 0;  // the range searched: full_range, or narrowed to the budget
  std::uint64_t candidate_positions = 0;  // positions at search_range, all passes
  bool narrowed = false;                  // search_range < full_range
};

// Level shapes of the pyramid over an image of `width` × (known + band) rows: up to six,
// finest first; `shapes` must hold six. Returns the level count (at least 1).
std::uint32_t pyramid_shapes(std::uint32_t width, std::uint32_t known_rows, std::uint32_t band_rows,
                             std::uint32_t patch_radius, LevelShape (&shapes)[6]);

// Candidate positions of the coarsest level's passes with `range` columns either side: band
// pixels × candidate rows × min(2 range + 1, width − 2r) × orientations × (1 + iterations),
// saturating.
std::uint64_t coarse_candidate_positions(const LevelShape& coarsest, std::uint32_t levels,
                                         std::uint32_t range, const FillOptions& options);

SearchPlan plan_search(std::uint32_t width, std::uint32_t known_rows, std::uint32_t band_rows,
                       const FillOptions& options);

}  // namespace tunsel::fill
