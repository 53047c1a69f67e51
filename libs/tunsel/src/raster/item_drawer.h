// What painters may ask of the renderer that called them: painting further items into its
// current target (the cells of a tiling pattern, the content of a soft mask), the group
// buffers of that target, and the nested renderer that paints soft-mask content.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/geometry/geometry.h"
#include "raster/group_buffer.h"
#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"

namespace tunsel {

struct PaintTarget;

class ItemDrawer {
 public:
  // Paints one item of `list` into the current target (the innermost open group, else the
  // ink planes) under `device` (page space → tile pixels). `outer_mask` (side² bytes or null)
  // is multiplied into the item's coverage; `alpha` scales its opacity; `use_caches` allows
  // the box, clip-mask and soft-mask caches (pattern cells are drawn without them).
  virtual void draw_item(const DisplayList& list, const DisplayItem& item, const Affine& device,
                         const std::uint8_t* outer_mask, float alpha, bool use_caches) = 0;

  // Opens a group buffer over `rect` on top of the group stack: planes from the pool, only
  // the rectangle initialised (from the current target when the group is not isolated).
  virtual void push_group_buffer(const PixelRect& rect, bool isolated, bool knockout) = 0;
  // Takes the innermost buffer off the stack, which must then have held `depth` buffers; a
  // child pushed above it and never popped is a programming error (std::logic_error
  // "pushed above").
  virtual GroupBuffer pop_group_buffer(std::size_t depth) = 0;
  // Returns a closed buffer's planes to the plane pool.
  virtual void recycle_buffers(GroupBuffer&& buffer) = 0;

  // The target of the nested one-ink renderer that paints soft-mask content, whose drawer is
  // that renderer; created on first use and kept for every later mask and tile.
  virtual const PaintTarget& soft_mask_target() = 0;

 protected:
  ~ItemDrawer() = default;
};

}  // namespace tunsel
