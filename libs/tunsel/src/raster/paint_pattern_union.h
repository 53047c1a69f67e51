// Cells of a tiling pattern that cannot overlap, painted item by item: an ink-colour item of
// the cell is painted once through the sum of its coverage over every cell, so that cells
// which abut (a solid cell, or shapes running to the cell's edge) join without a seam.
// Painted cell by cell, two anti-aliased edges that meet on a pixel composite as
// 1 − (1 − a)(1 − (1 − a)) < 1 and show a light line along every cell boundary.
#pragma once

#include <cstdint>

#include "platform/geometry/geometry.h"
#include "raster/paint_records.h"
#include "tunsel/display_list.h"

namespace tunsel {

// True when no two cells of `tiling` can paint the same point: every cell item is clipped
// to the BBox, and the steps are at least the width and height of what the items' boxes
// cover of it.
bool cells_disjoint(const TilingPaint& tiling);

// The work of drawing `item` once, counted up to `cap`: 1, and for a group also every item
// inside it, at any depth. A cell whose items are groups costs the tile's cell budget what
// its groups hold, not one unit each.
std::uint64_t item_work(const DisplayItem& item, std::uint64_t cap);

// The cells of one tile in row order: rows first_row..last_row, columns first_col..last_col
// (inclusive), at most `count` cells; cell (i, j) maps pattern space to tile pixels by
// translation(i × x_step, j × y_step) then `cell_to_tile`.
struct CellGrid {
  std::int64_t first_col = 0, last_col = -1;
  std::int64_t first_row = 0, last_row = -1;
  std::uint64_t count = 0;
  Affine cell_to_tile;
};

// Paints the cell list of `tiling` item by item over the cells of `grid` (the caller has
// checked cells_disjoint): ink-colour items without a soft mask through the union of their
// coverage, every other item cell by cell with the target's drawer. The leaf is the pattern
// item: its coverage (whole tile) masks every cell, its alpha is theirs. Every drawn cell item
// costs its item_work of the target's pattern budget; when it runs out, the budget's limit
// flag is set and nothing more is drawn.
void paint_cells_by_item(const PaintTarget& target, const LeafPaint& leaf,
                         const TilingPaint& tiling, const CellGrid& grid);

}  // namespace tunsel
