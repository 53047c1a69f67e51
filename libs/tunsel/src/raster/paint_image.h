// Leaf painting of images and stencil masks: each covered pixel picks the nearest sample.
#pragma once

#include <cstdint>

#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"

namespace tunsel {

class TileRenderer;

// Paints an image item's ink samples through `coverage` (side² bytes, meaningful inside
// `rect`), its own alpha samples and the optional `soft_mask`, under `device` (page space →
// tile pixels). Nothing is painted unless the item's shape is an image rectangle.
void paint_image_item(TileRenderer& renderer, const DisplayItem& item, const ImagePaint& image,
                      const std::uint8_t* coverage, const std::uint8_t* soft_mask,
                      const PixelRect& rect, const Affine& device, float alpha);

// Paints a stencil item: its fill paint through the coverage multiplied by the mask.
void paint_stencil_item(TileRenderer& renderer, const DisplayItem& item,
                        const StencilPaint& stencil, const std::uint8_t* coverage,
                        const std::uint8_t* soft_mask, const PixelRect& rect, const Affine& device,
                        float alpha);

// Multiplies every non-zero coverage byte of `rect` by the mask sample under the pixel
// centre, (k × sample + 127) / 255. Only for an image rectangle shape; otherwise nothing.
void map_image_samples(std::uint32_t side, std::uint8_t* coverage, const StencilMask& mask,
                       const ItemShape& shape, const Affine& device, const PixelRect& rect);

}  // namespace tunsel
