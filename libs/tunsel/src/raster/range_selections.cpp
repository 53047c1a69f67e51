/*
 * Lends each thread one set of buffers to build ink selections in. Call for_this_thread first for
 * a target: process and select span ink_count floats without checking the size. They use separate
 * buffers, so select leaves the process amounts intact.
 */
#include "raster/range_selections.h"

#include <algorithm>
#include <span>

namespace tunsel {

RangeSelections& RangeSelections::for_this_thread(const PaintTarget& target) {
  thread_local RangeSelections storage;
  // Both vectors grow together, so one size check serves both; growing may move them.
  if (storage.amounts_.size() < target.ink_count) {
    storage.process_amounts_.resize(target.ink_count);
    storage.amounts_.resize(target.ink_count);
  }
  return storage;
}

ProcessAmounts RangeSelections::process(const PaintTarget& target, const DisplayItem& item,
                                        const ColorConverter& converter, const float* components,
                                        std::size_t count) {
  return ProcessAmounts(target, item, converter, components, count,
                        std::span(process_amounts_.data(), target.ink_count),
                        std::span(process_list_));
}

InkSelection RangeSelections::select(const PaintTarget& target, const DisplayItem& item,
                                     const InkVector& inks) {
  // With 4 target inks and 6 pairs, the list gets 6 places.
  const std::size_t listed = std::max(target.ink_count, inks.pairs().size());
  if (list_.size() < listed) list_.resize(listed);
  return ink_color_selection_in(target, item, inks, std::span(amounts_.data(), target.ink_count),
                                list_);
}

}  // namespace tunsel
