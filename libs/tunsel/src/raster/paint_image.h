// Leaf painting of images and stencil masks: each covered pixel picks the nearest sample.
#pragma once

#include <cstdint>

#include "raster/paint_records.h"
#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"

namespace tunsel {

// Paints an image item's ink samples through the leaf's coverage, the image's own alpha
// samples and the leaf's soft mask into the target. Nothing is painted unless the item's
// shape is an image rectangle. The pixel loop is chosen once per item for its own alpha,
// every-colorant or selected inks, soft mask and alpha-is-shape.
void paint_image_item(const PaintTarget& target, const LeafPaint& leaf, const ImagePaint& image);

// Paints a stencil item: its fill paint through the coverage multiplied by the mask.
void paint_stencil_item(const PaintTarget& target, const LeafPaint& leaf,
                        const StencilPaint& stencil);

// Multiplies every non-zero coverage byte of `rect` by the mask sample under the pixel
// centre, (k × sample + 127) / 255. Only for an image rectangle shape; otherwise nothing.
void map_image_samples(std::uint32_t side, std::uint8_t* coverage, const StencilMask& mask,
                       const ItemShape& shape, const Affine& device, const PixelRect& rect);

}  // namespace tunsel
