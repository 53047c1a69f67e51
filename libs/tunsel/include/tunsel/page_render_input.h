// The render input of a recorded page: its display list, its colorant count as the ink count
// and its size in points, with the caller's options, region and tiling-pattern flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

#include "tunsel/raster/render.h"
#include "tunsel/recorded_page.h"

namespace tunsel {

// The page and the flag must outlive the render.
RenderInput page_render_input(const RecordedPage& page, const RenderOptions& options,
                              std::atomic<bool>& pattern_limit,
                              std::optional<PixelRegion> region = std::nullopt,
                              std::uint64_t item_limit = std::numeric_limits<std::uint64_t>::max());

}  // namespace tunsel
