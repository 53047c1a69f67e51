// Leaf item painting: a leaf item's coverage and paint turned into ink amounts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/composite.h"
#include "raster/group_composite.h"
#include "raster/paint_records.h"
#include "tunsel/display_list.h"

namespace tunsel {

// Paints `paint` (the leaf's item's own paint, or the fill paint of a stencil) through the
// leaf's coverage and soft mask with its effective alpha into the target. Ink colours and
// every-colorant amounts are painted here; images, stencil masks and shadings by their own
// painters; tiling patterns are drawn by the renderer's pattern step and paint nothing here.
void paint_leaf_item(const PaintTarget& target, const LeafPaint& leaf, const ItemPaint& paint);

// The selection of one ink colour (pairs or every colorant) by the knockout rule, built in
// the target's ink-amount and ink-list scratch; valid until the scratch is next used.
InkSelection ink_color_selection(const PaintTarget& target, const DisplayItem& item,
                                 const InkVector& inks);

// True when the item replaces every ink under it: the render does not simulate overprint, or
// the item's knockout flag is set.
inline bool item_knocks_out(const DisplayItem& item, bool simulate_overprint) {
  return !simulate_overprint || item.knockout;
}

// One covered pixel p of a leaf source into the target's current group or page: coverage c,
// alpha αs; the shape is αs for an alpha-is-shape item and c otherwise.
inline void composite_leaf_pixel(const PaintTarget& target, std::size_t p, float coverage,
                                 float alpha, const InkSelection& selection,
                                 std::uint8_t blend_mode, bool alpha_is_shape) {
  composite_item(target.composite(), p, alpha_is_shape ? alpha : coverage, alpha, selection,
                 blend_mode);
}

}  // namespace tunsel
