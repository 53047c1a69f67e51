// Laying an ordered list of blocks onto output sheets of the media's width: a block joins the
// shelf it fills best, else opens a shelf on the sheet it lengthens least within the sheet
// length limit, else starts a sheet.
#pragma once

#include <span>
#include <vector>

#include "impose/sticker/part_block.h"
#include "impose/sticker/shelf_packing.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::pdf::impose {

struct PlacedBlock {
  std::size_t block = 0;  // index into the planned blocks
  double x = 0;
  double y = 0;
};

struct SheetPlan {
  std::vector<PlacedBlock> blocks;  // in placing order
  std::vector<Shelf> shelves;       // in opening order
  // The last shelf's y + length; 0 without shelves.
  double length() const { return shelves.empty() ? 0 : shelves.back().y + shelves.back().length; }
};

// Opens a shelf on `plan`, `spacing` after its last one (at y 0 on an empty plan), holding
// block `block` of `blocks` at x 0.
void open_shelf(SheetPlan& plan, std::span<const PartBlock> blocks, std::size_t block,
                double spacing);

// The sheets of `blocks` in the given order, with the normalised settings: the spacing is
// "minSpacingMm" in single-cut rows and "partGapMm" for part groups; the length limit is the
// preferred length, or max(preferred, 1500) with long sheets. Every sheet holds a block.
std::vector<SheetPlan> plan_sticker_rows(std::span<const PartBlock> blocks,
                                         const StickerSettings& settings);

}  // namespace tunsel::pdf::impose
