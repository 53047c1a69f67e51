#include "tunsel-cli/tools/png_encode.h"

#include <climits>

#include <openssl/evp.h>
#include <png.h>

namespace tunsel::cli {

// libpng's simplified API reports failures in the image record instead of jumping out of
// this function.
std::expected<std::vector<std::byte>, std::string> encode_png(std::span<const std::uint8_t> pixels,
                                                              std::uint32_t width,
                                                              std::uint32_t height, int channels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  if (pixels.size() < std::size_t{width} * height * static_cast<std::size_t>(channels)) {
    return std::unexpected(std::string("the image has fewer pixels than its size"));
  }
  // One compression into a buffer of libpng's worst-case size: asking for the size first with a
  // null buffer would compress the whole image twice.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<std::byte> bytes(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
    bytes.resize(size);
    return bytes;
  }
  std::string message = image.message;
  png_image_free(&image);
  return std::unexpected(message);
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
