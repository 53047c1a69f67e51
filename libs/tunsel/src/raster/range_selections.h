// Ink selections built by one range of a leaf's rows (raster/spare_threads.h), in storage of the
// range's thread: the ranges of one leaf run on several threads at once, so none builds in the
// target's ink scratch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/leaf_paint.h"
#include "raster/process_amounts.h"

namespace tunsel {

class RangeSelections {
 public:
  // This thread's, with room for `target`'s inks; grown, never shrunk. One range at a time
  // uses it: a range does not wait for other work while it paints.
  static RangeSelections& for_this_thread(const PaintTarget& target);

  // The process amounts of `converter`'s colours (raster/process_amounts.h), built in this
  // storage.
  ProcessAmounts process(const PaintTarget& target, const DisplayItem& item,
                         const ColorConverter& converter, const float* components,
                         std::size_t count);

  // The selection of `inks` (ink_color_selection), built in this storage; valid until the
  // next call.
  InkSelection select(const PaintTarget& target, const DisplayItem& item, const InkVector& inks);

 private:
  std::vector<float> process_amounts_;
  std::vector<std::uint16_t> process_list_ = std::vector<std::uint16_t>(4);
  std::vector<float> amounts_;
  std::vector<std::uint16_t> list_;
};

}  // namespace tunsel
