// The blocks of the single-cut-rows packing: every copy its own block in the orientation that
// gives the shortest rows, or circles in staggered blocks.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "impose/sticker/part_block.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::pdf::impose {

// The blocks of the valid `items` (unordered) with the normalised `settings`. Counts every copy
// first (quantities raised to full rows with "fillRows") and refuses a job of more than
// limits::kMaxStickerPlacements copies before any block is made.
std::expected<std::vector<PartBlock>, std::string> single_cut_row_blocks(
    std::span<const StickerItem> items, const StickerSettings& settings);

// The refusal of a job with too many copies.
extern const std::string_view kTooManyPlacements;

}  // namespace tunsel::pdf::impose
