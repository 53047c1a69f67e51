// The tiling-pattern work one tile may still do, and the render's flag that says a pattern
// was painted only in part.
#pragma once

#include <atomic>
#include <cstdint>

namespace tunsel {

// Cells of every pattern of one tile (nested patterns and the patterns of soft-mask content
// included) come out of one budget, reset for each tile; so does the outline work of the cell
// items. Past it, `limit` (shared by every tile of the render) is set.
struct PatternBudget {
  std::uint64_t cells_left = 0;
  std::atomic<bool>* limit = nullptr;

  // Records that some pattern of the render was painted only in part.
  void exceed() const { limit->store(true, std::memory_order_relaxed); }
  // Charges `edges` rasterised outline edges of a pattern cell item, one cell for every
  // limits::kPatternOutlineEdgesPerCell; when the budget is spent, leaves it at 0 and exceeds.
  void charge_edges(std::uint64_t edges);
};

}  // namespace tunsel
