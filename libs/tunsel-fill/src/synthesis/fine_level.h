// The finer levels: coarse choices inherited and refined locally.
#pragma once

#include <cstdint>
#include <vector>

#include "synthesis/fill_level.h"
#include "tunsel-fill/fill_options.h"

namespace tunsel::fill::synthesis {

// The coarser level's assignments as every band pixel of a finer level inherits them, worked
// out where they are read instead of stored: a band of the finest level would need an array
// as large as its own assignments.
class UpsampledAssignments {
 public:
  UpsampledAssignments(const FillLevel& level, std::uint32_t coarse_width,
                       std::uint32_t coarse_band_rows, const Assignments& parents)
      : level_(level),
        coarse_width_(coarse_width),
        coarse_band_rows_(coarse_band_rows),
        parents_(parents) {}

  // Band pixel (j, i) takes its parent (min(j / 2, w_c − 1), min(i / 2, b_c − 1)): a straight
  // parent gives a straight entry, any other its source doubled, offset by the pixel's place
  // in the parent and clamped to the valid sources, with an unknown cost.
  PatchAssignment at(std::uint32_t j, std::uint32_t i) const;

 private:
  const FillLevel& level_;
  std::uint32_t coarse_width_;
  std::uint32_t coarse_band_rows_;
  const Assignments& parents_;
};

// The initial pass of a finer level (each pixel from its upsampled neighbours, its finished
// neighbours and the positions around its best, plus a line search of `line_range` columns
// on the finest level), then options.refine_passes passes with full patches. Fills the band.
Assignments synthesize_finer(FillLevel& level, const UpsampledAssignments& upsampled,
                             std::uint32_t line_range, const FillOptions& options);

}  // namespace tunsel::fill::synthesis
