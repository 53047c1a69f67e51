// The lenient walk over a JPEG file's markers up to its first scan: size, resolution, colour,
// and the frame's coding, precision and component count.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "tunsel-pdf/impose/image_source.h"

namespace tunsel::pdf::impose::detail {

struct JpegFrame {
  ImageHeader header;
  std::uint8_t marker = 0;  // the last start-of-frame marker seen (0xC0 …)
  std::uint8_t precision = 0;
  std::uint8_t components = 0;
};

// Errors: "Invalid JPEG signature", "JPEG metadata is missing image dimensions".
std::expected<JpegFrame, std::string> read_jpeg_frame(std::span<const std::uint8_t> bytes);

// A baseline, extended sequential or progressive Huffman frame of 8 bits and one or three
// components: what PDF readers decode as a DCT image.
bool jpeg_frame_keepable(const JpegFrame& frame);

}  // namespace tunsel::pdf::impose::detail
