// Tiling pattern cells: the cell's display list replayed at every cell position that the item
// may touch in this tile, through the item's coverage.
#pragma once

#include <atomic>
#include <cstdint>

#include "tunsel/display_list.h"

namespace tunsel {

class TileRenderer;

// Draws the cells of `tiling` for `item` (its paint, or a stencil's paint), `coverage` being
// the item's whole-tile coverage (zero outside its rectangle; changed: a stencil's mask and
// then the soft mask, when there is one, are multiplied in). Cells are drawn row by row, at
// most limits::kMaxPatternCells per pattern and at most the renderer's per-tile cell budget
// over every pattern of the tile, nested patterns included; past either, `pattern_limit` is
// set.
void paint_tiling_cells(TileRenderer& renderer, const DisplayItem& item, const TilingPaint& tiling,
                        std::uint8_t* coverage, const std::uint8_t* soft_mask, const Affine& device,
                        float alpha, std::atomic<bool>& pattern_limit);

}  // namespace tunsel
