// The fill engine's entry: the band beyond one edge of an image, from its known rows and a
// parallel features image (Lab bytes) that tells which pixels look alike. No PDF, no colour:
// 8-bit interleaved samples in, the band's samples out.
#pragma once

#include <cstdint>
#include <vector>

#include "tunsel-fill/fill_options.h"
#include "tunsel-fill/pixel_view.h"

namespace tunsel::fill {

// What the syntheses of one fill were allowed and did at their coarsest level.
struct FillCounts {
  std::uint64_t candidate_positions = 0;  // planned, summed over the fill's syntheses
  std::uint64_t candidates_tried = 0;     // visited, summed
  std::uint32_t syntheses = 0;            // syntheses run (the gate's test among them)
  std::uint32_t narrowed = 0;             // syntheses whose search range was narrowed
  std::uint32_t budget_mirrored = 0;      // syntheses mirrored because the search did not fit
};

// Band rows × width × ink channels bytes, row 0 outermost. With options.mirror_gate the band
// keeps mirroring in every column block where a test inside the known area shows mirroring
// does at least as well, except for straight continuations of lines that cross the edge.
// Preconditions (a violation stops the program): both views have non-zero channels and
// channels × width × rows bytes ("bad pixel buffer size"), and the same width and rows ("ink
// and features must have the same size"); features have three channels. Synchronous on the
// caller's thread, parallel inside on the oneTBB pool, the same bytes on any thread count;
// calls share nothing. `counts`, when given, receives the search counts.
std::vector<std::uint8_t> fill_band(const PixelView& ink, const PixelView& features,
                                    std::uint32_t band_rows, const FillOptions& options,
                                    FillCounts* counts = nullptr);

}  // namespace tunsel::fill
