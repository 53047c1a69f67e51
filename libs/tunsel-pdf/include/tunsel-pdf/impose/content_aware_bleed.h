// Raster bleed for image items: 8-bit gray (one byte a pixel) or RGB (three) rows from the top,
// grown by margins in pixels.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tunsel::pdf::impose {

enum class RasterColor : std::uint8_t { Gray, Rgb };

struct RasterMargins {
  std::uint64_t left = 0;
  std::uint64_t right = 0;
  std::uint64_t top = 0;
  std::uint64_t bottom = 0;
};

// The raster grown by reflection: a new pixel takes the source pixel mirrored about the edge
// (…, 1, 0, 0, 1, …, w − 1, w − 1, …). All margins 0 give a copy. Errors: "Cannot build
// content-aware bleed for an empty raster.", "Raster data length mismatch: expected {} bytes,
// got {}", and "Failed to decode image: the image is too large" when the grown raster would
// pass limits::kMaxRasterPixels.
std::expected<std::vector<std::uint8_t>, std::string> mirror_extend_raster(
    std::span<const std::uint8_t> samples, std::uint64_t width, std::uint64_t height,
    RasterColor color, const RasterMargins& margins);

}  // namespace tunsel::pdf::impose
