#include "raster/soft_mask_render.h"

#include <algorithm>

#include "raster/tile_renderer.h"
#include "tunsel/limits.h"

namespace tunsel {

SharedMask SoftMaskCache::find(const SoftMask* mask) const {
  for (const auto& [key, bytes] : entries_) {
    if (key == mask) return bytes;
  }
  return nullptr;
}

void SoftMaskCache::store(const SoftMask* mask, SharedMask bytes) {
  if (entries_.size() >= limits::kMaxCachedSoftMasks) clear();
  entries_.emplace_back(mask, std::move(bytes));
}

void SoftMaskCache::clear() {
  for (auto& [key, bytes] : entries_) spares_.give(std::move(bytes));
  entries_.clear();
}

namespace {

// truncate(min(1, max(0, v)) × 255 + 0.5); not a number gives 0.
inline std::uint8_t unit_byte(float v) {
  const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

}  // namespace

SharedMask render_soft_mask(TileRenderer& r, const SoftMask& mask, const Affine& device,
                            bool use_cache, std::atomic<bool>& pattern_limit) {
  SoftMaskCache& cache = r.soft_mask_cache();
  if (use_cache) {
    if (SharedMask hit = cache.find(&mask)) return hit;
  }
  if (r.soft_mask_depth() >= limits::kMaxSoftMaskRenderDepth) return nullptr;

  TileRenderer& nested = r.soft_mask_renderer();
  nested.clip_cache().clear();
  nested.soft_mask_cache().clear();
  // The mask's patterns draw from the tile's one cell budget.
  nested.pattern_cells_left() = r.pattern_cells_left();

  const std::uint32_t side = r.side();
  const std::size_t plane = std::size_t{side} * side;
  SharedMask bytes = cache.take_array(plane);
  std::uint8_t* out = bytes->data();
  if (mask.kind == SoftMaskKind::Alpha) {
    const std::size_t depth = nested.group_depth();
    nested.push_group_buffer({0, 0, side, side}, true, false);
    for (const DisplayItem& item : mask.list.items) {
      nested.draw_item(mask.list, item, device, nullptr, 1.0f, true, pattern_limit);
    }
    GroupBuffer group = nested.pop_group_buffer(depth + 1);
    for (std::size_t p = 0; p < plane; ++p) out[p] = unit_byte(group.alpha[p]);
    nested.recycle_buffers(std::move(group));
  } else {
    const std::span<float> ink = nested.ink_planes();
    std::fill(ink.begin(), ink.begin() + plane, mask.backdrop);
    for (const DisplayItem& item : mask.list.items) {
      nested.draw_item(mask.list, item, device, nullptr, 1.0f, true, pattern_limit);
    }
    // No ink lets the masked item through; full ink hides it.
    for (std::size_t p = 0; p < plane; ++p) out[p] = unit_byte(1.0f - ink[p]);
  }
  r.pattern_cells_left() = nested.pattern_cells_left();
  if (mask.transfer) {
    const auto& table = *mask.transfer;
    for (std::size_t p = 0; p < plane; ++p) out[p] = table[out[p]];
  }
  if (use_cache) cache.store(&mask, bytes);
  return bytes;
}

}  // namespace tunsel
