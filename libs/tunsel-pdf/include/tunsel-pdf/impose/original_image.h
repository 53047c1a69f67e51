// An image source kept in its own coding: a JPEG byte for byte as a DCT image, PNG, WebP and
// TIFF at their sample depth (8 or 16 bits) with their alpha as a soft mask and their ICC
// profile. A refusal is a message saying why the file cannot be kept; every check runs before
// the first object is added, so a refusal leaves the document unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/edit_document.h"

namespace tunsel::pdf::impose {

struct EmbeddedImage {
  platform::pdf::ObjectId object;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Refusals: "Unsupported image content type: {}", "Invalid JPEG signature", "Invalid JPEG
// marker", "Truncated JPEG segment", "Truncated JPEG frame", "Only 8-bit JPEG files can be
// kept", "This JPEG coding cannot be kept", "JPEG metadata is missing image dimensions",
// "Unsupported JPEG frame", "Failed to decode image: {}", "Failed to decode TIFF image: {}",
// "Planar TIFF files cannot be kept", "TIFF color type {} cannot be kept", "{}-bit TIFF files
// cannot be kept", "Unexpected TIFF sample format", "Image data has an unexpected size".
std::expected<EmbeddedImage, std::string> embed_original_image(platform::pdf::EditDocument& doc,
                                                               std::span<const std::uint8_t> bytes,
                                                               std::string_view content_type);

struct IccChunk {
  std::uint8_t sequence = 0;
  std::uint8_t count = 0;
  std::vector<std::uint8_t> bytes;
};

// The profile of a complete set of JPEG ICC chunks (any order), else nothing.
std::optional<std::vector<std::uint8_t>> assemble_icc_profile(std::vector<IccChunk> chunks);

}  // namespace tunsel::pdf::impose
