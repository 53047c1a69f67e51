// The finer levels: coarse choices inherited and refined locally.
#pragma once

#include <cstdint>
#include <vector>

#include "synthesis/fill_level.h"
#include "tunsel-fill/fill_options.h"

namespace tunsel::fill::synthesis {

// The coarser level's assignments carried to every band pixel of `level`.
Assignments upsample_assignments(const FillLevel& level, const FillLevel& coarser,
                                 const Assignments& parents);

// The initial pass of a finer level (each pixel from its upsampled neighbours, its finished
// neighbours and the positions around its best, plus a line search of `line_range` columns
// on the finest level), then options.refine_passes passes with full patches. Fills the band.
Assignments synthesize_finer(FillLevel& level, const Assignments& upsampled,
                             std::uint32_t line_range, const FillOptions& options);

}  // namespace tunsel::fill::synthesis
