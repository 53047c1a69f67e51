/*
 * Wraps RGBA pixels as a shared image that Qt can paint directly, with a process-wide unique id
 * for each image constructed from a QImage.
 */
#include "tunsel-app-ui/qt_ui_image.h"

#include <atomic>
#include <limits>

namespace tunsel::app {
namespace {

std::uint64_t next_image_id() {
  static std::atomic<std::uint64_t> id{1};
  return id.fetch_add(1);
}

}  // namespace

QtUiImage::QtUiImage(QImage image) : image_(std::move(image)), id_(next_image_id()) {}

std::shared_ptr<const QtUiImage> make_rgba_image(std::uint32_t width, std::uint32_t height,
                                                 std::vector<std::uint8_t> pixels) {
  // Computed in 64 bits: 65536 by 65536 would be 0 in 32 bits and pass the size check. A buffer
  // larger than needed is accepted.
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height;
  if (width == 0 || height == 0 || bytes > std::numeric_limits<std::uint64_t>::max() / 4 ||
      bytes * 4 > pixels.size() || width > static_cast<std::uint32_t>(INT32_MAX / 4) ||
      height > static_cast<std::uint32_t>(INT32_MAX)) {
    return nullptr;
  }
  // QImage does not copy this buffer, so it lives on the heap until the cleanup function deletes
  // it.
  auto* owned = new std::vector<std::uint8_t>(std::move(pixels));
  QImage wrapped(
      owned->data(), static_cast<int>(width), static_cast<int>(height),
      static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888,
      [](void* data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  // Converted once here so that painting copies pixels without converting them each frame.
  return std::make_shared<const QtUiImage>(wrapped.convertToFormat(QImage::Format_RGB32));
}

const QImage* qimage_of(const UiImage* image) {
  const auto* qt = dynamic_cast<const QtUiImage*>(image);
  return qt ? &qt->image() : nullptr;
}

}  // namespace tunsel::app
