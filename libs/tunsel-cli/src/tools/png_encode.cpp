#include "tunsel-cli/tools/png_encode.h"

#include <climits>
#include <optional>

#include <openssl/evp.h>
#include <png.h>

namespace tunsel::cli {

namespace {

struct PngWriter {
  std::vector<std::byte> bytes;
  std::string error;
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  const auto* first = reinterpret_cast<const std::byte*>(data);
  writer->bytes.insert(writer->bytes.end(), first, first + length);
}

void no_flush(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  static_cast<PngWriter*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// How one kind of image is written: the Deflate level, the row filter (or none: chosen row by
// row), the resolution chunk and the sRGB chunk's rendering intent.
struct PngSettings {
  int level = 6;
  std::optional<int> filter;
  std::optional<std::uint32_t> pixels_per_metre;
  int srgb_intent = PNG_sRGB_INTENT_PERCEPTUAL;
};

std::expected<std::vector<std::byte>, std::string> write_png(std::span<const std::uint8_t> pixels,
                                                             std::uint32_t width,
                                                             std::uint32_t height, int channels,
                                                             const PngSettings& settings) {
  const std::size_t row_bytes = std::size_t{width} * static_cast<std::size_t>(channels);
  if (pixels.size() < row_bytes * height) {
    return std::unexpected(std::string("the image has fewer pixels than its size"));
  }
  PngWriter writer;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, on_error, on_warning);
  if (png == nullptr) return std::unexpected(std::string("cannot start the PNG encoder"));
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("cannot start the PNG encoder"));
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(writer.error.empty() ? std::string("PNG encoding failed")
                                                : writer.error);
  }
  png_set_write_fn(png, &writer, append_bytes, no_flush);
  png_set_compression_level(png, settings.level);
  if (settings.filter) png_set_filter(png, PNG_FILTER_TYPE_BASE, *settings.filter);
  png_set_IHDR(png, info, width, height, 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (settings.pixels_per_metre) {
    png_set_pHYs(png, info, *settings.pixels_per_metre, *settings.pixels_per_metre,
                 PNG_RESOLUTION_METER);
  }
  // png_set_sRGB alone: png_set_sRGB_gAMA_and_cHRM would add two chunks these images leave out.
  png_set_sRGB(png, info, settings.srgb_intent);
  png_write_info(png, info);
  for (std::uint32_t row = 0; row < height; ++row) {
    png_write_row(png, pixels.data() + row_bytes * row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(writer.bytes);
}

}  // namespace

// Screen images are written once and shown at once: the fastest Deflate level with every row
// filtered against the row above compresses a page several times faster than the default level
// with a filter chosen per row, at a size near it.
std::expected<std::vector<std::byte>, std::string> encode_png(std::span<const std::uint8_t> pixels,
                                                              std::uint32_t width,
                                                              std::uint32_t height, int channels) {
  return write_png(pixels, width, height, channels, {.level = 1, .filter = PNG_FILTER_UP});
}

std::expected<std::vector<std::byte>, std::string> encode_proof_png(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    std::uint32_t pixels_per_metre) {
  return write_png(
      pixels, width, height, 3,
      {.level = 6, .pixels_per_metre = pixels_per_metre, .srgb_intent = PNG_sRGB_INTENT_RELATIVE});
}

std::string encode_base64(std::span<const std::byte> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + 1);
  // EVP_EncodeBlock takes an int length; large images go in pieces of whole 3-byte groups.
  constexpr std::size_t kPiece = std::size_t{3} << 28;
  for (std::size_t start = 0; start < bytes.size(); start += kPiece) {
    const std::size_t length = std::min(kPiece, bytes.size() - start);
    const std::size_t at = out.size();
    out.resize(at + (length + 2) / 3 * 4 + 1);
    const int written = EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + at),
        reinterpret_cast<const unsigned char*>(bytes.data() + start), static_cast<int>(length));
    out.resize(at + static_cast<std::size_t>(written));
  }
  return out;
}

}  // namespace tunsel::cli
