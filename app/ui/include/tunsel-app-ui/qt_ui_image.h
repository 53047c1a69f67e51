// The viewer's images as the window draws them: a QImage in the screen's pixel format, made
// once (off the main thread) from the RGBA bytes of a render.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include "tunsel-app/viewer/ui_image.h"

namespace tunsel::app {

class QtUiImage final : public UiImage {
 public:
  explicit QtUiImage(QImage image);
  std::uint32_t width() const override { return static_cast<std::uint32_t>(image_.width()); }
  std::uint32_t height() const override { return static_cast<std::uint32_t>(image_.height()); }
  std::uint64_t id() const override { return id_; }
  const QImage& image() const { return image_; }

 private:
  QImage image_;
  std::uint64_t id_;
};

// None when width × height × 4 overflows or is more than the bytes hold.
std::shared_ptr<const QtUiImage> make_rgba_image(std::uint32_t width, std::uint32_t height,
                                                 std::vector<std::uint8_t> pixels);

// The QImage of an image the viewer holds (all of them are QtUiImages in the window).
const QImage* qimage_of(const UiImage* image);

}  // namespace tunsel::app
