// Raster image sources of an imposition (JPEG, PNG, TIFF, WebP): their facts read with as
// little decoding as the format allows, their pixels as 8-bit gray or RGB over white, and the
// page sizes of a source for the tool commands. Plain functions of the bytes and their content
// type ("image/jpeg" or "image/jpg", "image/png", "image/tiff" or "image/tif", "image/webp",
// compared exactly); every failure is an English message.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::pdf::impose {

enum class ImageColor : std::uint8_t { Cmyk, Rgb, RgbAlpha, Gray, Indexed, Other };

struct ImageHeader {
  double dpi_x = 0;  // 0 when the file states none
  double dpi_y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ImageColor color = ImageColor::Other;
};

enum class ImageItemKind : std::uint8_t { Samples, Jpeg };

// An image as a PDF image object needs it: decoded rows from the top, or the JPEG file as it is.
struct ImageItem {
  ImageItemKind kind = ImageItemKind::Samples;
  std::vector<std::uint8_t> data;
  double width_pt = 0;
  double height_pt = 0;
  std::uint32_t width_px = 0;
  std::uint32_t height_px = 0;
  bool rgb = true;  // 3 samples a pixel, else 1
  std::uint8_t bits = 8;
};

enum class ImageFormat : std::uint8_t { Png, Jpeg, WebP, Tiff };

// The format of a content type; error "Unsupported image content type: {}".
std::expected<ImageFormat, std::string> image_format(std::string_view content_type);

// Errors: "Invalid JPEG signature", "JPEG metadata is missing image dimensions".
std::expected<ImageHeader, std::string> read_jpeg_dimensions(std::span<const std::uint8_t> bytes);

// JPEG and PNG from their markers and chunks; TIFF and WebP by decoding. Errors: those of
// read_jpeg_dimensions, "Invalid PNG signature", "PNG metadata is missing image dimensions",
// "Failed to decode TIFF image: {}", "Failed to decode image: {}", the content-type refusal.
std::expected<ImageHeader, std::string> read_image_header(std::span<const std::uint8_t> bytes,
                                                          std::string_view content_type);

// Decoded 8-bit samples (alpha laid over white), sized at `dpi`. Error: "Failed to decode
// image: {}" (also "the image is too large" past limits::kMaxRasterPixels).
std::expected<ImageItem, std::string> convert_image_pixels(std::span<const std::uint8_t> bytes,
                                                           ImageFormat format, double dpi);

// The image for a PDF image object. A baseline, extended or progressive 8-bit JPEG of one or
// three components stays JPEG; every other image is decoded. Sized at `dpi`, else the file's
// own resolution when both values are positive, else 300 dpi.
std::expected<ImageItem, std::string> decode_image_item(std::span<const std::uint8_t> bytes,
                                                        std::string_view content_type,
                                                        std::optional<double> dpi = {});

// As decode_image_item, but always decoded samples.
std::expected<ImageItem, std::string> image_item_pixels(std::span<const std::uint8_t> bytes,
                                                        std::string_view content_type,
                                                        std::optional<double> dpi = {});

// Compact JSON: one {"widthMm","heightMm"} per PDF page (CropBox, else MediaBox), or for an
// image one {"widthMm","heightMm","widthPx","heightPx"} (mm null without a resolution).
std::expected<std::string, std::string> describe_imposition_sources(
    std::span<const std::uint8_t> bytes, std::string_view content_type);

}  // namespace tunsel::pdf::impose
