// Patch synthesis: fills a band beyond an image edge with pixels copied from the known rows,
// choosing for every band pixel the source whose surrounding patch matches best. The default
// is the straight extension (the edge row carried outward along the flow lines); a searched
// source replaces it only when it wins by a margin set by how much the texture changes near
// that column. Coarse to fine over a pyramid of up to six levels; only the coarsest searches
// exhaustively. Every band pixel is an exact copy of a known pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "tunsel-fill/fill_options.h"
#include "tunsel-fill/pixel_view.h"
#include "tunsel-fill/search_plan.h"

namespace tunsel::fill {

struct SynthesisResult {
  std::vector<std::uint8_t> ink;       // band rows × width × ink channels, row 0 outermost
  std::vector<std::uint8_t> features;  // band rows × width × 3
  // One byte per band pixel: 1 where its features equal those of its straight source.
  std::vector<std::uint8_t> straight;
  SearchPlan plan;                     // what the coarsest search was allowed
  std::uint64_t candidates_tried = 0;  // coarsest positions actually visited
};

// `ink` and `features` have the same width and rows, `features` three channels. Runs on the
// caller's thread and the oneTBB pool; the bytes do not depend on the number of threads.
SynthesisResult synthesize_band(const PixelView& ink, const PixelView& features,
                                std::uint32_t band_rows, const FillOptions& options);

}  // namespace tunsel::fill
