// An image the window can draw, as the viewer's state holds it: the window's toolkit makes
// it (from RGBA bytes) and frees it; the state only keeps it and knows its size.
#pragma once

#include <cstdint>
#include <memory>

namespace tunsel::app {

class UiImage {
 public:
  virtual ~UiImage() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  virtual std::uint64_t id() const = 0;
};

using SharedUiImage = std::shared_ptr<const UiImage>;

}  // namespace tunsel::app
