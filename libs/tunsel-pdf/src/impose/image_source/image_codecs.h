// The raster codecs behind the image sources: whole images decoded from memory into one
// interleaved layout. Messages are the codec's own text, without a prefix; the callers add
// theirs. Every decoder checks the pixel count against limits::kMaxRasterPixels before it
// allocates the image ("the image is too large").
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tunsel::pdf::impose::detail {

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;  // 1 gray, 2 gray and alpha, 3 RGB, 4 RGB and alpha
  std::uint8_t bits = 8;      // 8 or 16; 16-bit samples big-endian
  std::vector<std::uint8_t> samples;
  std::optional<std::vector<std::uint8_t>> icc;
};

inline constexpr const char* kTooLarge = "the image is too large";

// True when width × height is within the raster cap.
bool pixel_count_fits(std::uint64_t width, std::uint64_t height);

// Palette expanded, low gray depths raised to 8 bits, transparency as alpha; 16 bits kept.
std::expected<DecodedImage, std::string> decode_png(std::span<const std::uint8_t> bytes);
// 8-bit gray or RGB (CMYK and YCCK turned into RGB).
std::expected<DecodedImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes);
// 8-bit RGB, or RGB and alpha when the file has alpha; the ICCP chunk's profile.
std::expected<DecodedImage, std::string> decode_webp(std::span<const std::uint8_t> bytes);
// Through the TIFF reader's RGBA conversion: 8-bit, gray (1 or 2 channels) for gray
// photometrics, else RGB or RGBA by the extra samples.
std::expected<DecodedImage, std::string> decode_tiff(std::span<const std::uint8_t> bytes);

// The TIFF as stored, for keeping it: checked in order (planar configuration, photometric,
// associated alpha, ICC, colour type, bit depth), then read whole. Messages as the embedder
// reports them.
struct TiffSamples {
  DecodedImage image;  // channels: colour components plus one for alpha
  std::uint8_t colour_components = 0;
  bool alpha = false;
  bool associated_alpha = false;
  bool inverted = false;
};
std::expected<TiffSamples, std::string> read_tiff_samples(std::span<const std::uint8_t> bytes);

// 16-bit big-endian samples to 8 bits (the high byte).
std::vector<std::uint8_t> reduce_to_8_bits(std::span<const std::uint8_t> samples);

}  // namespace tunsel::pdf::impose::detail
