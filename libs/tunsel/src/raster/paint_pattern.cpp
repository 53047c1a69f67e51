#include "raster/paint_pattern.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "raster/affine_ops.h"
#include "raster/paint_image.h"
#include "raster/paint_pattern_union.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// floor/ceil into 64 bits, saturating (NaN gives 0).
std::int64_t saturate(double v) {
  if (!(v == v)) return 0;
  constexpr double kMax = 9.0e18;
  return static_cast<std::int64_t>(std::clamp(v, -kMax, kMax));
}

struct Span {
  std::int64_t first = 0, last = -1;  // inclusive
};

Span cell_span(double r0, double r1, double b0, double b1, double step) {
  const double a = (r0 - b1) / step, b = (r1 - b0) / step;
  return {saturate(std::floor(std::min(a, b))), saturate(std::ceil(std::max(a, b)))};
}

}  // namespace

void paint_tiling_cells(const PaintTarget& target, const LeafPaint& leaf,
                        const TilingPaint& tiling) {
  const DisplayItem& item = *leaf.item;
  std::uint8_t* coverage = leaf.coverage;
  const Affine& device = leaf.device;
  const std::uint32_t side = target.side;
  const PixelRect whole{0, 0, side, side};
  if (const StencilPaint* stencil = item.paint.stencil(); stencil && stencil->mask)
    map_image_samples(side, coverage, *stencil->mask, item.shape, device, whole);
  multiply_coverage(coverage, leaf.soft_mask, nullptr, side, whole);
  if (tiling.cell.items.empty()) return;
  if (!(tiling.x_step != 0) || !(tiling.y_step != 0) || !std::isfinite(tiling.x_step) ||
      !std::isfinite(tiling.y_step)) {
    return;
  }
  const auto to_page = invert(device);
  const auto to_pattern = invert(tiling.matrix);
  if (!to_page || !to_pattern) return;

  // The part of the page this tile shows that the item may paint, in pattern space.
  const Rect tile =
      map_rect(Rect{0, 0, static_cast<double>(side), static_cast<double>(side)}, *to_page);
  const Rect& b = item.bbox;
  const Rect region{std::max(b.x0, tile.x0), std::max(b.y0, tile.y0), std::min(b.x1, tile.x1),
                    std::min(b.y1, tile.y1)};
  if (!(region.x0 < region.x1) || !(region.y0 < region.y1)) return;
  const Rect rp = map_rect(region, *to_pattern);
  const Span cols = cell_span(rp.x0, rp.x1, tiling.bbox.x0, tiling.bbox.x1, tiling.x_step);
  const Span rows = cell_span(rp.y0, rp.y1, tiling.bbox.y0, tiling.bbox.y1, tiling.y_step);

  // Cell counts in unsigned 128-bit-safe steps: a span wider than the limit is over it.
  const auto width = static_cast<std::uint64_t>(cols.last - cols.first) + 1;
  const auto height = static_cast<std::uint64_t>(rows.last - rows.first) + 1;
  const std::uint64_t limit = limits::kMaxPatternCells;
  const bool over = width > limit || height > limit || width * height > limit;
  PatternBudget& patterns = *target.patterns;
  std::uint64_t& budget = patterns.cells_left;
  if (over || width * height > budget) patterns.exceed();
  std::uint64_t allowed = std::min(limit, budget);

  const Affine cell_to_tile = compose(tiling.matrix, device);
  if (cells_disjoint(tiling)) {
    // Cells that cannot overlap may be painted item by item, which lets abutting cells join
    // without seams; the cells are charged to the tile's budget as below.
    const std::uint64_t cells = over ? allowed : std::min(allowed, width * height);
    budget -= cells;
    paint_cells_by_item(
        target, leaf, tiling,
        CellGrid{cols.first, cols.last, rows.first, rows.last, cells, cell_to_tile});
    return;
  }
  for (std::int64_t j = rows.first; j <= rows.last && allowed > 0; ++j) {
    for (std::int64_t i = cols.first; i <= cols.last && allowed > 0; ++i) {
      // The items of earlier cells may have spent the budget: it must never wrap.
      if (budget == 0) {
        patterns.exceed();
        return;
      }
      --allowed;
      --budget;
      const Affine cell = compose(translation(static_cast<double>(i) * tiling.x_step,
                                              static_cast<double>(j) * tiling.y_step),
                                  cell_to_tile);
      for (const DisplayItem& cell_item : tiling.cell.items) {
        // A cell item that misses this tile costs nothing: without this, every cell of a
        // large pattern would expand and rasterise its whole outline for each tile.
        const Rect on_tile = map_rect(cell_item.bbox, cell);
        if (!(on_tile.x1 > 0 && on_tile.y1 > 0 && on_tile.x0 < static_cast<double>(side) &&
              on_tile.y0 < static_cast<double>(side))) {
          continue;
        }
        // Every drawn cell item is charged to the tile's budget too, a group with all it
        // holds, so cells holding many items (or items that are patterns again) cannot
        // multiply the work past it.
        const std::uint64_t work = item_work(cell_item, budget + 1);
        if (work > budget) {
          patterns.exceed();
          return;
        }
        budget -= work;
        target.drawer->draw_item(tiling.cell, cell_item, cell, coverage, leaf.alpha, false);
      }
    }
  }
}

}  // namespace tunsel
