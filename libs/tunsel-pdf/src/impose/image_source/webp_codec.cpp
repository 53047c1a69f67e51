/*
 * Decodes WebP data from memory to 8-bit RGB, or RGBA when the header announces alpha, through
 * libwebp. decode_webp checks the size from the header before allocating, decodes straight into
 * the output samples, and then has webp_icc walk the container's chunks for a colour profile.
 */
#include <cstring>

#include <webp/decode.h>

#include "image_codecs.h"

namespace tunsel::pdf::impose::detail {

namespace {

std::uint32_t little32(const std::uint8_t* p) {
  // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
  // bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The data of the ICCP chunk of an extended WebP file.
std::optional<std::vector<std::uint8_t>> webp_icc(std::span<const std::uint8_t> bytes) {
  // Chunks start after the 12-byte header: RIFF, a length and WEBP.
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint64_t size = little32(bytes.data() + at + 4);
    // The loop condition keeps this subtraction from wrapping. A chunk claiming more data than
    // remains ends the search without a profile, and the image is still returned.
    if (size > bytes.size() - at - 8) return std::nullopt;
    if (std::memcmp(bytes.data() + at, "ICCP", 4) == 0) {
      return std::vector<std::uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + size);
    }
    // Chunk data is padded to an even length, so a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    return std::unexpected(std::string("not a readable WebP file"));
  }
  if (!pixel_count_fits(static_cast<std::uint64_t>(features.width),
                        static_cast<std::uint64_t>(features.height))) {
    return std::unexpected(std::string(kTooLarge));
  }
  DecodedImage out;
  out.width = static_cast<std::uint32_t>(features.width);
  out.height = static_cast<std::uint32_t>(features.height);
  // The channel count must agree with the decoder picked below, because it sets both the buffer
  // size and the stride.
  out.channels = features.has_alpha ? 4 : 3;
  out.samples.resize(static_cast<std::size_t>(out.width) * out.height * out.channels);
  const int stride = static_cast<int>(out.width * out.channels);
  const bool done = features.has_alpha
                        ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.samples.data(),
                                             out.samples.size(), stride) != nullptr
                        : WebPDecodeRGBInto(bytes.data(), bytes.size(), out.samples.data(),
                                            out.samples.size(), stride) != nullptr;
  if (!done) return std::unexpected(std::string("the WebP data cannot be decoded"));
  out.icc = webp_icc(bytes);
  return out;
}

}  // namespace tunsel::pdf::impose::detail
