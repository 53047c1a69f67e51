/*
 * Turns page sizes, regions and render options into pixel values and settings, each held to a
 * fixed range.
 */
#include "tunsel/raster/band_sink.h"

#include <algorithm>
#include <cmath>

namespace tunsel {

std::uint32_t pixels_from_points(double points, double dpi) {
  const double v = std::round(points * (dpi / 72.0));  // halves away from zero
  if (!(v >= 1.0)) return 1;                           // also not a number
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

PixelSize page_pixel_size(double width_pt, double height_pt, double dpi) {
  return {pixels_from_points(width_pt, dpi), pixels_from_points(height_pt, dpi)};
}

PixelRegion clamp_region_to_size(const PixelRegion& region, PixelSize size) {
  PixelRegion out;
  // The origin is clamped first so that the unsigned subtractions below cannot wrap: for size 100,
  // x 90 with width 20 gives width 10, and x 150 gives x 100 with width 0.
  out.x = std::min(region.x, size.width);
  out.y = std::min(region.y, size.height);
  out.width = std::min(size.width - out.x, region.width);
  out.height = std::min(size.height - out.y, region.height);
  return out;
}

// Rounds down to a multiple of 4: 23 gives 20.
std::uint32_t tile_side(std::uint16_t tile_size) {
  if (tile_size < 17) return 16;
  return tile_size & ~std::uint32_t{3};
}

CoverageSettings coverage_settings(const RenderOptions& options) {
  return {!options.antialias, std::max<std::uint8_t>(options.aliasing_threshold, 1)};
}

}  // namespace tunsel
