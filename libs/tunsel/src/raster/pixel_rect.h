// A rectangle of tile pixels, x1 and y1 exclusive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tunsel {

struct PixelRect {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;

  bool empty() const { return x0 >= x1 || y0 >= y1; }
  std::uint32_t width() const { return x1 - x0; }
  std::uint32_t height() const { return y1 - y0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Smallest rectangle holding both; an empty operand does not count.
inline PixelRect union_rect(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
          a.y1 > b.y1 ? a.y1 : b.y1};
}

// The pixels in both; empty when they do not overlap.
inline PixelRect intersect_rect(const PixelRect& a, const PixelRect& b) {
  PixelRect r{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
              a.y1 < b.y1 ? a.y1 : b.y1};
  if (r.empty()) return {};
  return r;
}

// Zeroes `rect` of a tile place whose top-left byte is `start`, rows `stride` bytes apart.
inline void zero_rect(std::uint8_t* start, std::size_t stride, const PixelRect& rect) {
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y)
    std::memset(start + std::size_t{y} * stride + rect.x0, 0, rect.width());
}

}  // namespace tunsel
