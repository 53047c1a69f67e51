// Soft masks over one tile: the mask's own display list painted by a nested one-ink renderer
// and read off as 8-bit bytes (0 the masked item is hidden, 255 it shows through), cached per
// tile by mask identity.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster/clip_mask.h"
#include "tunsel/display_list.h"
#include "tunsel/limits.h"

namespace tunsel {

class TileRenderer;

// The rendered soft masks of one tile by the address of their shared record, which is stable
// while the display list is being rendered. Small enough for a linear search.
class SoftMaskCache {
 public:
  // The cached bytes of `mask`, or null.
  SharedMask find(const SoftMask* mask) const;
  void store(const SoftMask* mask, SharedMask bytes);  // empties itself at the limit first
  // Empties the cache; arrays nobody else holds go back to the spares.
  void clear();
  std::size_t size() const { return entries_.size(); }
  // A mask array of `length` bytes, contents unspecified.
  SharedMask take_array(std::size_t length) { return spares_.take(length); }
  // Hands back an array the caller is done with (kept for reuse when nobody else holds it).
  void release(SharedMask&& bytes) { spares_.give(std::move(bytes)); }

 private:
  std::vector<std::pair<const SoftMask*, SharedMask>> entries_;
  MaskArrayPool spares_{limits::kMaxCachedSoftMasks + 4};
};

// The mask `mask` over the renderer's current tile under `device` (page space → tile pixels):
// tile side² bytes. An alpha mask is the alpha its list paints into a transparent isolated
// group (nothing painted: 0); a luminosity mask is 1 − the single ink its list paints over
// the mask's backdrop (nothing painted: 1 − backdrop). The transfer table, when there is one,
// maps every byte at the end. With `use_cache` the result is looked up in and stored into the
// renderer's soft-mask cache. Null past limits::kMaxSoftMaskRenderDepth: paint unmasked.
SharedMask render_soft_mask(TileRenderer& renderer, const SoftMask& mask, const Affine& device,
                            bool use_cache, std::atomic<bool>& pattern_limit);

}  // namespace tunsel
