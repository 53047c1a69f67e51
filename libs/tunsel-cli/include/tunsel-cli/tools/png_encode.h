// PNG and Base64 encoding of preview images: the render_preview tool's image item and the
// driver's screen images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tunsel::cli {

// The PNG bytes of 8-bit RGB (3 channels, colour type 2) or RGBA (4 channels) rows without
// gaps, top to bottom; the encoder's error text on failure.
std::expected<std::vector<std::byte>, std::string> encode_png(std::span<const std::uint8_t> pixels,
                                                              std::uint32_t width,
                                                              std::uint32_t height, int channels);

// The PNG of a print proof: 8-bit RGB rows, chunks IHDR, pHYs (`pixels_per_metre` on both
// axes, unit metre), sRGB (relative colorimetric), the image data at Deflate level 6 with the
// filter of each row chosen adaptively, and IEND; no other chunk.
std::expected<std::vector<std::byte>, std::string> encode_proof_png(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    std::uint32_t pixels_per_metre);

// RFC 4648 Base64 with the standard alphabet, padded with "=", without line breaks.
std::string encode_base64(std::span<const std::byte> bytes);

}  // namespace tunsel::cli
