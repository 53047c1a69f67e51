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

// The size of a raster grown by `margins`, computed in 64 bits.
struct RasterBleedSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const RasterBleedSize&, const RasterBleedSize&) = default;
};

// The grown size, or the refusal of a raster past limits::kMaxRasterBleedBytes: "Raster bleed
// of {w} × {h} pixels ({n} bytes) exceeds the 1 GiB limit." with the counts that make it.
std::expected<RasterBleedSize, std::string> raster_bleed_size(std::uint64_t width,
                                                              std::uint64_t height,
                                                              RasterColor color,
                                                              const RasterMargins& margins);

// The raster grown so that edges crossing its border run on into the bleed along their local
// direction: each outside pixel copies a pixel up to 9 rows (columns) inside, following the
// slope fitted at its border pixel, and slanted edges are then continued diagonally. The input
// stays unchanged at column `left`, row `top`. Errors, before anything is allocated: "Cannot
// build content-aware bleed for an empty raster.", "Raster data length mismatch: expected {}
// bytes, got {}.", and the size refusal of raster_bleed_size.
std::expected<std::vector<std::uint8_t>, std::string> build_content_aware_bleed(
    std::span<const std::uint8_t> samples, std::uint64_t width, std::uint64_t height,
    RasterColor color, const RasterMargins& margins);

}  // namespace tunsel::pdf::impose
