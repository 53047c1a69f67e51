// Device boxes of display items, and the render's shared cache of the boxes that cost work.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/geometry/geometry.h"
#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"

namespace tunsel {

// Boxes in page pixels, keyed by the item's address (nested group items included). Filled by
// the driver while binning, for group items (the union of their children) and glyph items,
// then shared read-only by every tile renderer of the render.
using BboxCache = std::unordered_map<const DisplayItem*, Rect>;
using SharedBboxCache = std::shared_ptr<const BboxCache>;

// The item's device box under m: a group with children is the union of its children's boxes
// (a coordinate that is not a number never replaces one that is); any other item is its
// recorded box mapped through m (the box of the four mapped corners).
Rect item_transformed_bbox(const DisplayItem& item, const Affine& m);

// The same, recording the box of every group item into `cache`.
Rect bin_item_bbox(const DisplayItem& item, const Affine& m, BboxCache& cache);

// The pixels of a tile of `side` that a device box may touch: the box grown by one pixel on
// every side and clamped to the tile; none when the box is not finite or misses the tile.
std::optional<PixelRect> pixel_rect_of_box(const Rect& box, std::uint32_t side);

// Smallest x0, y0 and largest x1, y1; a NaN coordinate never replaces a number.
Rect union_bbox(const Rect& a, const Rect& b);

}  // namespace tunsel
