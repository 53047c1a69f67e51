/*
 * Pools coverage buffers last in, first out, so the buffer given back most recently is lent again
 * before an older one.
 */
#include "raster/paint_scratch.h"

#include <algorithm>
#include <utility>

namespace tunsel {

std::vector<std::uint8_t> CoveragePool::take() {
  if (spares_.empty()) return std::vector<std::uint8_t>(length_, 0);
  std::vector<std::uint8_t> buffer = std::move(spares_.back());
  spares_.pop_back();
  return buffer;
}

void CoveragePool::give(std::vector<std::uint8_t> buffer) {
  if (buffer.size() == length_) spares_.push_back(std::move(buffer));
}

// Widening `side` before the multiplication keeps the product out of 32-bit arithmetic.
PaintScratch::PaintScratch(std::uint32_t side, std::size_t ink_count)
    : coverage_buffers(std::size_t{side} * side), raster(side), ink_amounts(ink_count, 0.0f) {
  ink_list.reserve(std::max<std::size_t>(ink_count, 8));
}

}  // namespace tunsel
