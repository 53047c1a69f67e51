// Building the synthesis pyramid: the finest level from the known rows, each coarser level by
// 2 × 2 averaging, and the per-level flow maps, near-flow flags and thresholds.
#pragma once

#include <cstdint>
#include <vector>

#include "synthesis/fill_level.h"
#include "tunsel-fill/fill_options.h"
#include "tunsel-fill/pixel_view.h"
#include "tunsel-fill/search_plan.h"

namespace tunsel::fill::synthesis {

// Every level of the plan, finest first, prepared and with zero band rows.
std::vector<FillLevel> build_pyramid(const PixelView& features, std::uint32_t band_rows,
                                     std::uint32_t levels, const FillOptions& options);

// Flow maps, near-flow flags and thresholds of one level, from its known rows.
void prepare_level(FillLevel& level, const FillOptions& options);

}  // namespace tunsel::fill::synthesis
