/*
 * Turns a soft mask into one byte per tile pixel. A cached result returns at once; otherwise the
 * nested renderer paints the mask's list, its alpha or ink plane is quantised, and the transfer
 * table is applied before the result is stored.
 */
#include "raster/soft_mask_render.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "raster/paint_records.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// truncate(min(1, max(0, v)) × 255 + 0.5); not a number gives 0.
inline std::uint8_t unit_byte(float v) {
  const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

}  // namespace

SharedMask render_soft_mask(const PaintTarget& target, const SoftMask& mask, const Affine& device,
                            bool use_cache) {
  SoftMaskCache& cache = target.scratch->soft_masks;
  if (use_cache) {
    if (SharedMask hit = cache.find(&mask)) return hit;
  }
  // Tested after the cache, so a mask already rendered is still returned at the depth limit; the
  // null is not stored.
  if (target.soft_mask_depth >= limits::kMaxSoftMaskRenderDepth) return nullptr;

  const PaintTarget& nested = target.drawer->soft_mask_target();
  ItemDrawer& painter = *nested.drawer;
  // The nested renderer's soft masks are looked up by address alone, so one left from an earlier
  // tile or transform would match wrongly.
  nested.scratch->clip_masks.clear();
  nested.scratch->soft_masks.clear();
  // The mask's patterns draw from the tile's one cell budget.
  *nested.patterns = *target.patterns;

  const std::uint32_t side = target.side;
  const std::size_t plane = target.plane_size();
  SharedMask bytes = cache.take_array(plane);
  std::uint8_t* out = bytes->data();
  if (mask.kind == SoftMaskKind::Alpha) {
    const std::size_t depth = nested.groups->size();
    painter.push_group_buffer({0, 0, side, side}, true, false);
    for (const DisplayItem& item : mask.list.items) {
      painter.draw_item(mask.list, item, device, nullptr, 1.0f, true);
    }
    GroupBuffer group = painter.pop_group_buffer(depth + 1);
    for (std::size_t p = 0; p < plane; ++p) out[p] = unit_byte(group.alpha[p]);
    painter.recycle_buffers(std::move(group));
  } else {
    const std::span<float> ink = nested.ink_planes;
    // Pixels the list leaves unpainted keep the backdrop: 0.25 gives 0.75 × 255 + 0.5 = 191.75,
    // stored as 191.
    std::fill(ink.begin(), ink.begin() + plane, mask.backdrop);
    for (const DisplayItem& item : mask.list.items) {
      painter.draw_item(mask.list, item, device, nullptr, 1.0f, true);
    }
    // No ink lets the masked item through; full ink hides it.
    for (std::size_t p = 0; p < plane; ++p) out[p] = unit_byte(1.0f - ink[p]);
  }
  // Hands back what is left of the budget, so cells spent inside the mask count against the tile's
  // later patterns.
  target.patterns->cells_left = nested.patterns->cells_left;
  if (mask.transfer) {
    const auto& table = *mask.transfer;
    for (std::size_t p = 0; p < plane; ++p) out[p] = table[out[p]];
  }
  if (use_cache) cache.store(&mask, bytes);
  return bytes;
}

}  // namespace tunsel
