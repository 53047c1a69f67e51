// The unit the sticker packing lays onto sheets: a block of placed copies (one copy, a block of
// staggered circles, or a part group), positions relative to the block's corner, in mm.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tunsel::pdf::impose {

// One copy inside a block. `item` indexes the packing's valid items; a labelled part carries
// its block's label as its part label.
struct PlacedPart {
  std::uint32_t item = 0;
  bool labelled = false;
  double placed_height = 0;
  double placed_width = 0;
  double x = 0;  // the design's corner in the block
  double y = 0;
  std::uint16_t rotation = 0;
};

struct PartBlock {
  std::string label;
  std::vector<PlacedPart> parts;  // in placing order
  double length = 0;              // along y
  std::uint64_t order_key = 0;    // orders blocks of equal size
  double width = 0;               // across x
};

// Placed area over the block's area (at least 1 mm²).
double block_utilization(const PartBlock& block);

}  // namespace tunsel::pdf::impose
