// A read-only view of an 8-bit image as the fill engine sees it.
#pragma once

#include <cstdint>
#include <span>

namespace tunsel::fill {

// Pixels are interleaved (`channels` bytes each) and rows stored one after another. For the
// engine, row 0 of a known image is the row that touches the edge; further rows go away from
// it. The caller owns the samples and keeps them alive for the call.
struct PixelView {
  std::span<const std::uint8_t> samples;
  std::uint64_t channels = 0;  // bytes per pixel
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
};

}  // namespace tunsel::fill
