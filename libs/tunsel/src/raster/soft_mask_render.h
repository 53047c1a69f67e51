// Soft masks over one tile: the mask's own display list painted by a nested one-ink renderer
// and read off as 8-bit bytes (0 the masked item is hidden, 255 it shows through), cached per
// tile by mask identity.
#pragma once

#include "platform/geometry/geometry.h"
#include "raster/mask_cache.h"
#include "tunsel/display_list.h"

namespace tunsel {

struct PaintTarget;

// The mask `mask` over the target's current tile under `device` (page space → tile pixels):
// tile side² bytes. An alpha mask is the alpha its list paints into a transparent isolated
// group (nothing painted: 0); a luminosity mask is 1 − the single ink its list paints over
// the mask's backdrop (nothing painted: 1 − backdrop). The transfer table, when there is one,
// maps every byte at the end. The list is painted by the target's soft-mask renderer, whose
// patterns draw from the target's pattern budget. With `use_cache` the result is looked up in
// and stored into the target's soft-mask cache. Null past limits::kMaxSoftMaskRenderDepth:
// paint unmasked.
SharedMask render_soft_mask(const PaintTarget& target, const SoftMask& mask, const Affine& device,
                            bool use_cache);

}  // namespace tunsel
