/*
 * Turns outline edges into whole cells, rounding down, so each call drops its remainder and a
 * small item costs nothing.
 */
#include "raster/pattern_budget.h"

#include "tunsel/limits.h"

namespace tunsel {

void PatternBudget::charge_edges(std::uint64_t edges) {
  const std::uint64_t units = edges / limits::kPatternOutlineEdgesPerCell;
  if (units == 0) return;
  if (units > cells_left) {
    cells_left = 0;
    exceed();
    return;
  }
  cells_left -= units;
}

}  // namespace tunsel
