// The 512-pixel tiles a view needs, nearest to the view's centre first.
#pragma once

#include <cstdint>
#include <vector>

namespace tunsel::app {

inline constexpr std::uint32_t kViewTileSide = 512;

struct TileKey {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  friend bool operator==(const TileKey&, const TileKey&) = default;
};

// The tiles of an image of `width` × `height` pixels that meet the visible rectangle, with a
// margin of one tile on each side, sorted (stably) by the squared distance of their centres
// from the rectangle's centre. Empty when the image or the rectangle has no area.
std::vector<TileKey> compute_tile_range(std::uint32_t width, std::uint32_t height, double x,
                                        double y, double view_width, double view_height);

}  // namespace tunsel::app
