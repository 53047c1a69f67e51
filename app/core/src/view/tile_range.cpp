/*
 * Works out which tiles of a page raster a view needs, in the order they should be drawn. The
 * visible rectangle, in raster pixels, is turned into column and row bounds, widened by one tile
 * on each side, clipped to the raster and sorted by distance from the view's centre.
 */
#include "tunsel-app/view/tile_range.h"

#include <algorithm>
#include <cmath>
#include <compare>

namespace tunsel::app {
namespace {

// ⌊v⌋ as an unsigned 32-bit number, saturating (NaN gives 0).
std::uint32_t saturate(double v) {
  // Written as a negation so that NaN takes this branch along with zero and negatives.
  if (!(v > 0)) return 0;
  // Converting a double beyond the target's range is undefined behaviour, hence the test before
  // the cast.
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<TileKey> compute_tile_range(std::uint32_t width, std::uint32_t height, double x,
                                        double y, double view_width, double view_height) {
  // Zero sides must leave here, because width - 1 below would wrap around.
  if (width == 0 || height == 0 || !(view_width > 0) || !(view_height > 0)) return {};
  const std::uint32_t last_column = (width - 1) / kViewTileSide;
  const std::uint32_t last_row = (height - 1) / kViewTileSide;
  const double side = kViewTileSide;
  // A page that starts inside the view has a negative x, which saturates to column 0.
  const std::uint32_t c0 = std::min(saturate(std::floor(x / side)), last_column);
  const std::uint32_t c1 = std::min(saturate(std::floor((x + view_width) / side)), last_column);
  const std::uint32_t r0 = std::min(saturate(std::floor(y / side)), last_row);
  const std::uint32_t r1 = std::min(saturate(std::floor((y + view_height) / side)), last_row);
  // The columns are unsigned, so column 0 must not be decremented.
  const std::uint32_t first_column = c0 == 0 ? 0 : c0 - 1;
  const std::uint32_t first_row = r0 == 0 ? 0 : r0 - 1;
  const std::uint32_t end_column = std::min(c1 + 1, last_column);
  const std::uint32_t end_row = std::min(r1 + 1, last_row);

  std::vector<TileKey> tiles;
  tiles.reserve(std::size_t{end_row - first_row + 1} * (end_column - first_column + 1));
  for (std::uint32_t r = first_row; r <= end_row; ++r) {
    for (std::uint32_t c = first_column; c <= end_column; ++c) tiles.push_back({c, r});
  }
  if (tiles.size() < 2) return tiles;
  const double cx = x + view_width / 2;
  const double cy = y + view_height / 2;
  const auto distance = [&](const TileKey& t) {
    const double dx = (t.column + 0.5) * side - cx;
    const double dy = (t.row + 0.5) * side - cy;
    return dx * dx + dy * dy;
  };
  // Tiles at equal distance keep their row-by-row order, so the result is the same for the same
  // view.
  std::stable_sort(tiles.begin(), tiles.end(), [&](const TileKey& a, const TileKey& b) {
    return std::strong_order(distance(a), distance(b)) < 0;
  });
  return tiles;
}

}  // namespace tunsel::app
