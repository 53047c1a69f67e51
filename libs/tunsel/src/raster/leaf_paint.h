// Leaf item painting: a leaf item's coverage and paint turned into ink amounts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "raster/composite.h"
#include "raster/group_composite.h"
#include "raster/paint_records.h"
#include "raster/pixel_compositor.h"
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

// The same built in the caller's storage: `amounts` holds exactly the target's ink count of
// values, `list` room for the colorants listed (pairs beyond it are not listed).
InkSelection ink_color_selection_in(const PaintTarget& target, const DisplayItem& item,
                                    const InkVector& inks, std::span<float> amounts,
                                    std::span<std::uint16_t> list);

// True when the item replaces every ink under it: the render does not simulate overprint, or
// the item's knockout flag is set.
inline bool item_knocks_out(const DisplayItem& item, bool simulate_overprint) {
  return !simulate_overprint || item.knockout;
}

// The compositor of a leaf whose colour changes from pixel to pixel (shadings): picked once
// for the target and the blend mode, and again only when a new colour's selection has another
// mode (an every-colorant colour among colorant pairs). Call `select` whenever the selection
// is rebuilt, then the compositor for each pixel.
class LeafCompositor {
 public:
  LeafCompositor(const PaintTarget& target, BlendMode blend_mode)
      : target_(target), blend_mode_(blend_mode) {}

  void select(const InkSelection& selection) {
    if (picked_ && selection.mode == mode_) return;
    compositor_ = pick_pixel_compositor(target_.composite(), selection.mode, blend_mode_);
    mode_ = selection.mode;
    picked_ = true;
  }
  void operator()(std::size_t p, float shape, float alpha, const InkSelection& selection) const {
    compositor_(p, shape, alpha, selection);
  }

 private:
  const PaintTarget& target_;
  BlendMode blend_mode_;
  bool picked_ = false;
  InkSelection::Mode mode_ = InkSelection::Knockout;
  PixelCompositor compositor_;
};

}  // namespace tunsel
