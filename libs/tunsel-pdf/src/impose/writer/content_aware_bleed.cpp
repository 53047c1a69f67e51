/*
 * Grows a raster on its four sides by mirroring its own pixels, so the added margins continue the
 * picture. mirror_extend_raster checks sizes and data length first, then maps each output column
 * and row back to a source index through reflect and copies the bytes found there. Samples are
 * read row by row without padding, three bytes a pixel for RGB and one otherwise. Bad input comes
 * back as an error string before the output is allocated.
 */
#include "tunsel-pdf/impose/content_aware_bleed.h"

#include <fmt/format.h>

#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

namespace {

// The source index of grown position `i` (from −margin) reflected into 0 … size − 1 with period
// 2 × size.
std::uint64_t reflect(std::int64_t i, std::uint64_t size) {
  const auto period = static_cast<std::int64_t>(2 * size);
  // In C++ the remainder takes the sign of the dividend, so a negative one is lifted by one
  // period. With size 4, i = -1 gives 7 and then 0, while i = 4 gives 3: the edge pixel appears
  // twice, and a margin wider than the image keeps folding back and forth. Size must not be zero,
  // which the caller checks first.
  std::int64_t k = i % period;
  if (k < 0) k += period;
  return static_cast<std::uint64_t>(k < static_cast<std::int64_t>(size) ? k : period - 1 - k);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> mirror_extend_raster(
    std::span<const std::uint8_t> samples, std::uint64_t width, std::uint64_t height,
    RasterColor color, const RasterMargins& margins) {
  if (width == 0 || height == 0) {
    return std::unexpected(std::string("Cannot build content-aware bleed for an empty raster."));
  }
  const std::uint64_t channels = color == RasterColor::Rgb ? 3 : 1;
  // Each factor stays below 2^33 (pixel counts are 32-bit, margins clamped to 32 bits), so
  // neither the sizes nor the products below wrap.
  if (width > limits::kMaxRasterPixels || height > limits::kMaxRasterPixels ||
      width * height > limits::kMaxRasterPixels) {
    return std::unexpected(std::string("Failed to decode image: the image is too large"));
  }
  const std::uint64_t expected = width * height * channels;
  // The exact length is what keeps the row and column offsets below inside samples.
  if (samples.size() != expected) {
    return std::unexpected(fmt::format("Raster data length mismatch: expected {} bytes, got {}",
                                       expected, samples.size()));
  }
  const std::uint64_t out_w = width + margins.left + margins.right;
  const std::uint64_t out_h = height + margins.top + margins.bottom;
  if (margins.left > limits::kMaxRasterPixels || margins.right > limits::kMaxRasterPixels ||
      margins.top > limits::kMaxRasterPixels || margins.bottom > limits::kMaxRasterPixels ||
      out_w > limits::kMaxRasterPixels || out_h > limits::kMaxRasterPixels ||
      out_w * out_h > limits::kMaxRasterPixels) {
    return std::unexpected(std::string("Failed to decode image: the image is too large"));
  }
  // Byte offsets rather than pixel indices, worked out once and reused for every row.
  std::vector<std::uint64_t> columns(out_w);
  for (std::uint64_t x = 0; x < out_w; ++x) {
    columns[x] =
        reflect(static_cast<std::int64_t>(x) - static_cast<std::int64_t>(margins.left), width) *
        channels;
  }
  std::vector<std::uint8_t> out(out_w * out_h * channels);
  std::uint8_t* dst = out.data();
  for (std::uint64_t y = 0; y < out_h; ++y) {
    const std::uint64_t sy =
        reflect(static_cast<std::int64_t>(y) - static_cast<std::int64_t>(margins.top), height);
    const std::uint8_t* row = samples.data() + sy * width * channels;
    for (std::uint64_t x = 0; x < out_w; ++x) {
      for (std::uint64_t c = 0; c < channels; ++c) *dst++ = row[columns[x] + c];
    }
  }
  return out;
}

}  // namespace tunsel::pdf::impose
