// The two records every painter of the tile renderer works from: where it paints (PaintTarget)
// and what it paints there (LeafPaint). A painter reads and writes nothing else of the
// renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry/geometry.h"
#include "raster/group_buffer.h"
#include "raster/group_composite.h"
#include "raster/item_drawer.h"
#include "raster/paint_scratch.h"
#include "raster/pattern_budget.h"
#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {

// One renderer's paint surface and worker state. The renderer builds it once and hands it to
// every painter by const reference: the pointers never change, what they point to does. Only
// the renderer (through `drawer`) pushes and pops groups.
struct PaintTarget {
  std::uint32_t side = 0;     // pixels per tile edge
  std::size_t ink_count = 0;  // planes, in colorant order
  CoverageSettings coverage;  // anti-aliasing of shapes and clips
  bool simulate_overprint = true;
  std::span<float> ink_planes;  // ink count × side², the opaque page
  // Per ink plane, the rectangle outside which that plane still holds only zeros in this
  // tile; null when the renderer does not keep them (the planes may then hold anything).
  // Whatever writes a plane other than through paint_leaf_item's plain ink fills widens its
  // rectangle first.
  PixelRect* ink_written = nullptr;
  std::vector<GroupBuffer>* groups = nullptr;  // the open groups over them, innermost last
  PaintScratch* scratch = nullptr;
  PatternBudget* patterns = nullptr;
  ItemDrawer* drawer = nullptr;  // the renderer this target belongs to
  // 0 for the renderer of the page's tiles, 1 for its soft-mask renderer, and so on.
  std::uint32_t soft_mask_depth = 0;

  std::size_t plane_size() const { return std::size_t{side} * side; }
  bool group_open() const { return !groups->empty(); }
  // True when the innermost open group knocks out: its elements replace each other by shape.
  bool in_knockout_group() const { return !groups->empty() && groups->back().knockout; }
  // Where compositing lands now: the innermost open group, else the ink planes.
  CompositeTarget composite() const { return {ink_planes, *groups, plane_size(), ink_count}; }
};

// Widens every plane's written rectangle by `rect`, when the target keeps them.
inline void widen_written(const PaintTarget& target, const PixelRect& rect) {
  if (target.ink_written == nullptr) return;
  for (std::size_t k = 0; k < target.ink_count; ++k)
    target.ink_written[k] = union_rect(target.ink_written[k], rect);
}

// One leaf item as it is painted into a target.
struct LeafPaint {
  const DisplayItem* item = nullptr;
  // The item's coverage (shape × clip × outer mask), side² bytes meaningful inside `rect`
  // (zero elsewhere for a tiling pattern). The caller's buffer for this one call: the pattern
  // step multiplies its masks into it in place; nothing reads it afterwards.
  std::uint8_t* coverage = nullptr;
  const std::uint8_t* soft_mask = nullptr;  // side² bytes, or null
  PixelRect rect;                           // the tile pixels the item may touch
  Affine device;                            // the item's page space → tile pixels
  float alpha = 1;                          // the alpha it is drawn with × its opacity
};

}  // namespace tunsel
