// The amounts of the four process inks for a painter that converts colour per pixel through
// a converter that always paints them (`converts_to_process`: gray, CMYK and RGB spaces): the
// selection of the four is built once and each new colour rewrites only its amounts, which
// are what `ink_color_selection` leaves for that colour, without building its ink vector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "raster/leaf_paint.h"
#include "tunsel/ink/color_converter.h"

namespace tunsel {

class ProcessAmounts {
 public:
  // `components` holds the pixel's components in its first `count` entries and has room for
  // four at least: the four are read whole, so that the comparison with the last colour is
  // one of four words. The selection is built in the caller's storage: `amounts` holds
  // exactly the target's ink count, `list` room for four. Inactive (and never to be used) for
  // any other converter or count.
  ProcessAmounts(const PaintTarget& target, const DisplayItem& item,
                 const ColorConverter& converter, const float* components, std::size_t count,
                 std::span<float> amounts, std::span<std::uint16_t> list);

  bool active() const { return active_; }
  // The selection of the four inks, whose amounts `update` rewrites.
  const InkSelection& selection() const { return selection_; }

  // Rewrites the amounts for the components now held, unless they equal the last ones bit for
  // bit.
  void update();

 private:
  const ColorConverter& converter_;
  const float* components_;
  std::size_t count_;
  std::array<std::uint32_t, 4> last_{};
  std::array<std::uint32_t, 4> mask_{~0u, ~0u, ~0u, ~0u};
  bool valid_ = false;
  bool active_ = false;
  bool all_four_ = false;
  InkSelection selection_;
  float* amounts_ = nullptr;
  std::size_t inks_ = 0;
};

}  // namespace tunsel
