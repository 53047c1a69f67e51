// Image facts from the file's own markers and chunks (JPEG, PNG, the TIFF resolution tags), and
// by decoding where the format gives no cheaper road (TIFF, WebP).
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "image_codecs.h"
#include "jpeg_frame.h"
#include "tunsel-pdf/impose/image_source.h"

namespace tunsel::pdf::impose {

using detail::DecodedImage;

namespace {

using Failure = std::unexpected<std::string>;

// The top byte is widened to unsigned before its shift, because as a promoted int a value of 0x80
// or more would move into the sign bit. The caller makes sure that four bytes are readable at p.
std::uint32_t big32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Walks the chunks without inflating pixel data or checking CRCs. A chunk that claims more bytes
// than remain ends the walk, and whatever was found before it still counts, so a file cut off
// after IHDR yields its size.
std::expected<ImageHeader, std::string> read_png_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8) != 0) {
    return Failure("Invalid PNG signature");
  }
  ImageHeader header;
  if (bytes.size() >= 20) {
    std::size_t at = 8;
    // Twelve bytes are the length, type and CRC of an empty chunk. The length check below keeps at
    // within the buffer, so this unsigned subtraction cannot wrap.
    while (bytes.size() - at >= 12) {
      const std::uint64_t length = big32(bytes.data() + at);
      const std::uint8_t* type = bytes.data() + at + 4;
      if (length > bytes.size() - at - 12) break;
      const std::uint8_t* data = type + 4;
      if (std::memcmp(type, "IEND", 4) == 0) break;
      if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
        header.width = big32(data);
        header.height = big32(data + 4);
        // Types 4 and 6 carry alpha but are reported as plain Gray and Rgb; RgbAlpha comes only
        // from decoded_color.
        switch (data[9]) {
          case 0:
          case 4: header.color = ImageColor::Gray; break;
          case 2:
          case 6: header.color = ImageColor::Rgb; break;
          case 3: header.color = ImageColor::Indexed; break;
          default: header.color = ImageColor::Other; break;
        }
      }
      // Unit 1 means pixels per metre, so 11811 becomes 11811 × 0.0254 = 299.9994 dpi. With
      // another unit the values give only an aspect ratio and are ignored.
      if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && data[8] == 1) {
        header.dpi_x = big32(data) * 0.0254;
        header.dpi_y = big32(data + 4) * 0.0254;
      }
      at += 12 + length;
    }
  }
  // Catches a missing or short IHDR as well as a stored zero.
  if (header.width == 0 || header.height == 0) {
    return Failure("PNG metadata is missing image dimensions");
  }
  return header;
}

// XResolution, YResolution and ResolutionUnit of the first IFD; 0 when any is missing.
std::pair<double, double> tiff_resolution(std::span<const std::uint8_t> bytes) {
  // The TIFF header is eight bytes: byte order, magic number and the offset of the first IFD. The
  // magic number is not checked here.
  if (bytes.size() < 8) return {0, 0};
  const bool little = bytes[0] == 'I' && bytes[1] == 'I';
  if (!little && !(bytes[0] == 'M' && bytes[1] == 'M')) return {0, 0};
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? bytes[at] | (bytes[at + 1] << 8) : (bytes[at] << 8) | bytes[at + 1];
  };
  const auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                        (static_cast<std::uint32_t>(bytes[at + 3]) << 24)
                  : big32(bytes.data() + at);
  };
  // Offsets are held in 64 bits so that the additions in the bounds checks cannot wrap for values
  // near 4 GiB.
  const std::uint64_t ifd = u32(4);
  if (ifd + 2 > bytes.size()) return {0, 0};
  const std::uint32_t count = u16(ifd);
  std::optional<double> x, y;
  // Inches are the TIFF default when ResolutionUnit is absent.
  std::uint32_t unit = 2;
  // A rational is a 32-bit numerator followed by a 32-bit denominator. One that lies outside the
  // file or has a zero denominator counts as missing.
  const auto rational = [&](std::uint64_t at) -> std::optional<double> {
    if (at + 8 > bytes.size()) return std::nullopt;
    const std::uint32_t den = u32(at + 4);
    if (den == 0) return std::nullopt;
    return static_cast<double>(u32(at)) / den;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each and follow the two-byte count: with the IFD at 8, entry 1 starts
    // at 8 + 2 + 12 = 22.
    const std::uint64_t entry = ifd + 2 + 12ull * i;
    if (entry + 12 > bytes.size()) break;
    const std::uint32_t tag = u16(entry);
    // A rational is too big for the entry's four-byte value field, so the field holds its offset
    // in the file.
    if (tag == 282) x = rational(u32(entry + 8));
    if (tag == 283) y = rational(u32(entry + 8));
    // A short sits in the first two bytes of the value field in both byte orders, so it is read in
    // place.
    if (tag == 296) unit = u16(entry + 8);
  }
  if (!x || !y) return {0, 0};
  if (unit == 2) return {*x, *y};
  // Unit 3 is per centimetre: 118 becomes 299.72 dpi. Other units carry no absolute size and end
  // in 0, 0.
  if (unit == 3) return {*x * 2.54, *y * 2.54};
  return {0, 0};
}

ImageColor decoded_color(const DecodedImage& image) {
  if (image.channels <= 2) return ImageColor::Gray;
  return image.channels == 4 ? ImageColor::RgbAlpha : ImageColor::Rgb;
}

}  // namespace

// The match is exact: upper case or a parameter after the type makes it unsupported.
std::expected<ImageFormat, std::string> image_format(std::string_view content_type) {
  if (content_type == "image/jpeg" || content_type == "image/jpg") return ImageFormat::Jpeg;
  if (content_type == "image/png") return ImageFormat::Png;
  if (content_type == "image/tiff" || content_type == "image/tif") return ImageFormat::Tiff;
  if (content_type == "image/webp") return ImageFormat::WebP;
  return Failure(fmt::format("Unsupported image content type: {}", content_type));
}

std::expected<ImageHeader, std::string> read_jpeg_dimensions(std::span<const std::uint8_t> bytes) {
  auto frame = detail::read_jpeg_frame(bytes);
  if (!frame) return Failure(std::move(frame.error()));
  return frame->header;
}

// JPEG and PNG are answered from their markers and chunks alone. TIFF and WebP are decoded whole,
// so they cost a full raster and can fail with the decoder's errors, the pixel cap included.
std::expected<ImageHeader, std::string> read_image_header(std::span<const std::uint8_t> bytes,
                                                          std::string_view content_type) {
  auto format = image_format(content_type);
  if (!format) return Failure(std::move(format.error()));
  switch (*format) {
    case ImageFormat::Jpeg: return read_jpeg_dimensions(bytes);
    case ImageFormat::Png: return read_png_header(bytes);
    case ImageFormat::Tiff: {
      auto image = detail::decode_tiff(bytes);
      if (!image) return Failure("Failed to decode TIFF image: " + image.error());
      const auto [x, y] = tiff_resolution(bytes);
      return ImageHeader{x, y, image->width, image->height, decoded_color(*image)};
    }
    case ImageFormat::WebP: {
      auto image = detail::decode_webp(bytes);
      if (!image) return Failure("Failed to decode image: " + image.error());
      // Zero stands for an unknown resolution; callers test for values above 0 before dividing.
      return ImageHeader{0, 0, image->width, image->height, decoded_color(*image)};
    }
  }
  return Failure("Unsupported image content type");
}

}  // namespace tunsel::pdf::impose
