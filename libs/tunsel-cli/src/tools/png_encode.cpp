#include "png_output.h"

#include <png.h>

namespace tunsel::dev {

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
  png_alloc_size_t size = 0;
  std::vector<std::byte> bytes;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
    bytes.resize(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
      bytes.resize(size);
      return bytes;
    }
  }
  std::string message = image.message;
  png_image_free(&image);
  return std::unexpected(message);
}

}  // namespace tunsel::dev
