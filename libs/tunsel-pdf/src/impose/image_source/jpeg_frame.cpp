/*
 * Collects size, resolution, colour and coding facts by stepping from marker to marker, without
 * decoding pixels. The walk is lenient: stray bytes are skipped and a broken segment ends it, and
 * the result is good as long as a non-zero size was found by then. jpeg_frame_keepable then judges
 * the collected frame.
 */
#include "jpeg_frame.h"

#include <algorithm>

namespace tunsel::pdf::impose::detail {

std::expected<JpegFrame, std::string> read_jpeg_frame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    return std::unexpected(std::string("Invalid JPEG signature"));
  }
  JpegFrame frame;
  const std::size_t n = bytes.size();
  std::size_t at = 2;
  while (n > 5 && at < n) {
    if (bytes[at] != 0xFF) {
      ++at;
      continue;
    }
    while (at < n && bytes[at] == 0xFF) ++at;
    if (at >= n) break;
    const std::uint8_t marker = bytes[at++];
    // End of image or start of scan: entropy-coded data follows a scan header, so marker steps no
    // longer apply.
    if (marker == 0xD9 || marker == 0xDA) break;
    // These markers stand alone, with no length field to step over.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (n - at < 2) break;
    // The length counts its own two bytes but not the marker: 16 means 14 bytes of payload.
    const std::size_t length = (bytes[at] << 8) | bytes[at + 1];
    if (length < 2 || length > n - at) break;
    const std::uint8_t* data = bytes.data() + at + 2;
    const std::size_t size = length - 2;
    // Twelve bytes reach the end of the vertical density. Unit 1 is per inch and 2 per centimetre;
    // 0 gives only an aspect ratio, so the resolution is left alone.
    if (marker == 0xE0 && size >= 12 && std::equal(data, data + 5, "JFIF\0")) {
      const double x = (data[8] << 8) | data[9];
      const double y = (data[10] << 8) | data[11];
      if (data[7] == 1) frame.header.dpi_x = x, frame.header.dpi_y = y;
      if (data[7] == 2) frame.header.dpi_x = x * 2.54, frame.header.dpi_y = y * 2.54;
    }
    // C4, C8 and CC lie in the same range but are not frames: Huffman tables, a reserved code and
    // arithmetic conditioning.
    const bool start_of_frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame && size >= 6) {
      frame.marker = marker;
      frame.precision = data[0];
      frame.header.height = (data[1] << 8) | data[2];
      frame.header.width = (data[3] << 8) | data[4];
      frame.components = data[5];
      frame.header.color = data[5] == 4   ? ImageColor::Cmyk
                           : data[5] == 3 ? ImageColor::Rgb
                           : data[5] == 1 ? ImageColor::Gray
                                          : ImageColor::Other;
    }
    at += length;
    if (n - at < 4) break;
  }
  // A height of 0, which JPEG allows when the line count comes after the first scan, is refused as
  // well.
  if (frame.header.width == 0 || frame.header.height == 0) {
    return std::unexpected(std::string("JPEG metadata is missing image dimensions"));
  }
  return frame;
}

// Four-component frames fail here, so CMYK files get decoded to RGB instead of kept.
bool jpeg_frame_keepable(const JpegFrame& frame) {
  return frame.marker >= 0xC0 && frame.marker <= 0xC2 && frame.precision == 8 &&
         (frame.components == 1 || frame.components == 3);
}

}  // namespace tunsel::pdf::impose::detail
