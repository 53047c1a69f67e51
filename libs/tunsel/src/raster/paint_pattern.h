// Tiling pattern cells: the cell's display list replayed at every cell position that the item
// may touch in this tile, through the item's coverage.
#pragma once

#include "raster/paint_records.h"
#include "tunsel/display_list.h"

namespace tunsel {

// Draws the cells of `tiling` for the leaf's item (its paint, or a stencil's paint) with the
// target's drawer, the leaf's coverage being the item's whole-tile coverage (zero outside its
// rectangle; changed: a stencil's mask and then the soft mask, when there is one, are
// multiplied in). Cells are drawn row by row, at most limits::kMaxPatternCells per pattern and
// at most the target's per-tile cell budget over every pattern of the tile, nested patterns
// included; past either, the budget's limit flag is set.
void paint_tiling_cells(const PaintTarget& target, const LeafPaint& leaf,
                        const TilingPaint& tiling);

}  // namespace tunsel
