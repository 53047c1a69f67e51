// Leaf painting of shading items: each covered pixel takes the shading's ink colour there.
#pragma once

#include <cstdint>

#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"

namespace tunsel {

class TileRenderer;

// Paints the shading through `coverage` (side² bytes, meaningful inside `rect`) and the
// optional `soft_mask`; `device` maps page space to tile pixels. Axial and radial shadings
// with a table cost one look-up per pixel; the others are evaluated and converted per pixel.
void paint_shading_item(TileRenderer& renderer, const DisplayItem& item,
                        const ShadingPaint& shading, const std::uint8_t* coverage,
                        const std::uint8_t* soft_mask, const PixelRect& rect, const Affine& device,
                        float alpha);

}  // namespace tunsel
