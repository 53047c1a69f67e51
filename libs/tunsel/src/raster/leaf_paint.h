// Leaf item painting: a leaf item's coverage and paint turned into ink amounts.
#pragma once

#include <cstdint>

#include "raster/composite.h"
#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"

namespace tunsel {

class TileRenderer;

// Paints `paint` of `item` through `coverage` (side² bytes, meaningful inside `rect`) and the
// optional `soft_mask` (side² bytes) with the effective alpha `alpha`, into the renderer's
// current target. Ink colours and every-colorant amounts are painted; the other paints
// (images, stencil masks, shadings, tiling patterns) are drawn by their own painters and paint
// nothing here yet.
void paint_leaf_item(TileRenderer& renderer, const DisplayItem& item, const ItemPaint& paint,
                     const std::uint8_t* coverage, const std::uint8_t* soft_mask,
                     const PixelRect& rect, const Affine& device, float alpha);

// The selection of one ink colour (pairs or every colorant) by the knockout rule, built in
// the renderer's ink-amount and ink-list scratch; valid until the scratch is next used.
InkSelection ink_color_selection(TileRenderer& renderer, const DisplayItem& item,
                                 const InkVector& inks);

// True when the item replaces every ink under it: the render does not simulate overprint, or
// the item's knockout flag is set.
inline bool item_knocks_out(const DisplayItem& item, bool simulate_overprint) {
  return !simulate_overprint || item.knockout;
}

}  // namespace tunsel
