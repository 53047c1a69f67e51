// Clip masks: an item's clip chain rasterised over one tile and classified.
#pragma once

#include <cstdint>

#include "platform/geometry/geometry.h"
#include "raster/mask_cache.h"
#include "tunsel/display_list.h"

namespace tunsel {

struct PaintTarget;

// The mask of clip entry `clip` of `clips` under `device` (page space → tile pixels): the
// chain from the outermost clip in, each path by its fill rule, multiplied together. Chains
// are walked with an explicit stack; an empty outer clip ends the chain without rasterising
// the inner paths. Uses the target's rasteriser, coverage buffers and coverage settings; with
// `use_cache`, results are looked up in and stored into its clip-mask cache. A reference
// outside the table is a programming error (it throws).
ClipMask build_clip_mask(const PaintTarget& target, const ClipTable& clips, std::uint32_t clip,
                         const Affine& device, bool use_cache);

// The same, uncached, for a use that reads the mask only in the tile's rows [y0, y1): only
// those rows are made, and the kind and the rectangle below full speak of them alone (the
// bytes of the other rows are unspecified). Each of those rows equals its row of the whole
// mask.
ClipMask build_clip_mask_in_rows(const PaintTarget& target, const ClipTable& clips,
                                 std::uint32_t clip, const Affine& device, std::uint32_t y0,
                                 std::uint32_t y1);

// Multiplies the coverage `mask` (stride `side`) inside `rect` by `clip` when it is partial,
// then by `outer` when it is not null. Bytes where the clip is 255 are left as they are: a
// product with 255 is the byte itself.
void apply_clip(std::uint8_t* mask, const ClipMask& clip, const std::uint8_t* outer,
                std::uint32_t side, const PixelRect& rect);

}  // namespace tunsel
