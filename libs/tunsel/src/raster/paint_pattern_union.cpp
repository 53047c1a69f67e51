#include "raster/paint_pattern_union.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/affine_ops.h"
#include "raster/clip_mask.h"
#include "raster/item_bbox.h"
#include "raster/leaf_paint.h"
#include "raster/shape_coverage.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// Calls `visit(cell transform)` for the grid's cells in row order, at most grid.count.
template <typename Visit>
void for_each_cell(const TilingPaint& tiling, const CellGrid& grid, Visit&& visit) {
  std::uint64_t left = grid.count;
  for (std::int64_t j = grid.first_row; j <= grid.last_row && left > 0; ++j) {
    for (std::int64_t i = grid.first_col; i <= grid.last_col && left > 0; --left, ++i) {
      visit(compose(translation(static_cast<double>(i) * tiling.x_step,
                                static_cast<double>(j) * tiling.y_step),
                    grid.cell_to_tile));
    }
  }
}

// Calls `visit(cell transform)` for the cells in which `item` reaches the tile, charging
// its item_work for each to `patterns`; when the budget is spent, its limit flag is set and the
// walk stops.
template <typename Visit>
void for_each_drawn_cell(const TilingPaint& tiling, const CellGrid& grid, const DisplayItem& item,
                         std::uint32_t side, PatternBudget& patterns, Visit&& visit) {
  std::uint64_t& budget = patterns.cells_left;
  const auto s = static_cast<double>(side);
  bool stopped = false;
  for_each_cell(tiling, grid, [&](const Affine& cell) {
    if (stopped) return;
    // A cell item that misses this tile costs nothing.
    const Rect on_tile = map_rect(item.bbox, cell);
    if (!(on_tile.x1 > 0 && on_tile.y1 > 0 && on_tile.x0 < s && on_tile.y0 < s)) return;
    const std::uint64_t work = item_work(item, budget + 1);
    if (work > budget) {
      patterns.exceed();
      stopped = true;
      return;
    }
    budget -= work;
    visit(cell);
  });
}

// One ink-colour cell item over every cell: the coverage of each cell (shape × clip ×
// outer) is added into one buffer, clamped to full, and the item is painted once.
void paint_union(const PaintTarget& target, const LeafPaint& pattern, const TilingPaint& tiling,
                 const CellGrid& grid, const DisplayItem& item) {
  const std::uint32_t side = target.side;
  PaintScratch& scratch = *target.scratch;
  // Only the pixels some cell may reach are cleared: a cell of many items met by few cells
  // must not clear the whole tile for each item.
  PixelRect reach;
  for_each_cell(tiling, grid, [&](const Affine& cell) {
    if (auto rect = pixel_rect_of_box(item_transformed_bbox(item, cell), side)) {
      reach = union_rect(reach, *rect);
    }
  });
  if (reach.empty()) return;
  std::vector<std::uint8_t> sum = scratch.coverage_buffers.take();
  std::vector<std::uint8_t> cell_coverage = scratch.coverage_buffers.take();
  for (std::uint32_t y = reach.y0; y < reach.y1; ++y) {
    std::fill_n(sum.data() + std::size_t{y} * side + reach.x0, reach.width(), std::uint8_t{0});
  }
  PixelRect painted;
  for_each_drawn_cell(tiling, grid, item, side, *target.patterns, [&](const Affine& cell) {
    const auto rect = pixel_rect_of_box(item_transformed_bbox(item, cell), side);
    if (!rect) return;
    ClipMask clip;
    if (item.clip) {
      clip =
          build_clip_mask_in_rows(target, tiling.cell.clips, *item.clip, cell, rect->y0, rect->y1);
      if (clip.kind == ClipMask::Kind::Empty) return;
    }
    const std::uint64_t edges_before = scratch.raster.raster.lines_added();
    shape_coverage_mask(scratch.raster, item.shape, cell, target.coverage, side, *rect,
                        cell_coverage.data());
    target.patterns->charge_edges(scratch.raster.raster.lines_added() - edges_before);
    apply_clip(cell_coverage.data(), clip, pattern.coverage, side, *rect);
    for (std::uint32_t y = rect->y0; y < rect->y1; ++y) {
      const std::size_t row = std::size_t{y} * side;
      for (std::uint32_t x = rect->x0; x < rect->x1; ++x) {
        const unsigned v = unsigned{sum[row + x]} + cell_coverage[row + x];
        sum[row + x] = static_cast<std::uint8_t>(std::min(v, 255u));
      }
    }
    painted = union_rect(painted, *rect);
  });
  if (!painted.empty()) {
    // Ink colours paint the same amounts everywhere: the transform is not read.
    const LeafPaint leaf{&item,   sum.data(),        nullptr,
                         painted, grid.cell_to_tile, pattern.alpha * item.opacity};
    paint_leaf_item(target, leaf, item.paint);
  }
  scratch.coverage_buffers.give(std::move(cell_coverage));
  scratch.coverage_buffers.give(std::move(sum));
}

}  // namespace

std::uint64_t item_work(const DisplayItem& item, std::uint64_t cap) {
  std::uint64_t work = 1;
  const GroupPaint* top = item.paint.group();
  if (top == nullptr) return work;
  // Depth-first over the groups with a fixed stack; levels below it count one each.
  struct Frame {
    const GroupPaint* group;
    std::size_t next;
  };
  constexpr std::size_t kDepth = limits::kMaxPatternWorkGroupDepth;
  Frame stack[kDepth];
  std::size_t depth = 0;
  stack[depth++] = {top, 0};
  while (depth > 0 && work < cap) {
    Frame& frame = stack[depth - 1];
    if (frame.next == frame.group->items.size()) {
      --depth;
      continue;
    }
    const DisplayItem& child = frame.group->items[frame.next++];
    ++work;
    if (const GroupPaint* inner = child.paint.group(); inner != nullptr && depth < kDepth) {
      stack[depth++] = {inner, 0};
    }
  }
  return std::min(work, cap);
}

bool cells_disjoint(const TilingPaint& tiling) {
  // What a cell can paint: its items' boxes, within the BBox that clips them.
  Rect extent{tiling.bbox.x1, tiling.bbox.y1, tiling.bbox.x0, tiling.bbox.y0};
  for (const DisplayItem& item : tiling.cell.items) {
    extent.x0 = std::min(extent.x0, item.bbox.x0);
    extent.y0 = std::min(extent.y0, item.bbox.y0);
    extent.x1 = std::max(extent.x1, item.bbox.x1);
    extent.y1 = std::max(extent.y1, item.bbox.y1);
  }
  const double w = std::min(extent.x1, tiling.bbox.x1) - std::max(extent.x0, tiling.bbox.x0);
  const double h = std::min(extent.y1, tiling.bbox.y1) - std::max(extent.y0, tiling.bbox.y0);
  return std::isfinite(w) && std::isfinite(h) && std::abs(tiling.x_step) >= w &&
         std::abs(tiling.y_step) >= h;
}

void paint_cells_by_item(const PaintTarget& target, const LeafPaint& leaf,
                         const TilingPaint& tiling, const CellGrid& grid) {
  const std::uint32_t side = target.side;
  PatternBudget& patterns = *target.patterns;
  for (const DisplayItem& item : tiling.cell.items) {
    if (patterns.cells_left == 0) {
      patterns.exceed();
      return;
    }
    if (item.paint.inks() != nullptr && !item.soft_mask) {
      paint_union(target, leaf, tiling, grid, item);
      continue;
    }
    for_each_drawn_cell(tiling, grid, item, side, patterns, [&](const Affine& cell) {
      target.drawer->draw_item(tiling.cell, item, cell, leaf.coverage, leaf.alpha, false);
    });
  }
}

}  // namespace tunsel
