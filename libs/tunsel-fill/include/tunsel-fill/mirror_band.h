// The mirror fill: the band beyond an edge as the reflection of the rows next to it.
#pragma once

#include <cstdint>
#include <vector>

#include "tunsel-fill/pixel_view.h"

namespace tunsel::fill {

// Returns band rows × width × channels bytes, row 0 outermost. The band row that touches the
// edge repeats known row 0, the next known row 1, and so on; deeper than the known rows the
// reflection turns back (period 2 × rows). One known row repeats in every band row. The view
// must have at least one row when band_rows > 0.
std::vector<std::uint8_t> mirror_band(const PixelView& view, std::uint32_t band_rows);

// Known row copied into band row j (0 outermost) of a band of `band_rows` over `known_rows`.
std::uint32_t mirror_source_row(std::uint32_t known_rows, std::uint32_t band_rows, std::uint32_t j);

}  // namespace tunsel::fill
