// The sizes a JBIG2 stream declares in its segment headers, checked before the decoder runs
// (private to platform/pdf).
//
// The decoder trusts these numbers: a damaged symbol dictionary that declares millions of new
// symbols, or a region of 2^31 rows, sends it through minutes of work and gigabytes of memory
// for a stream of a few hundred bytes.
#pragma once

#include <cstdint>
#include <span>

namespace tunsel::platform::pdf::detail {

// True when every segment of `data` (embedded form: segments without a file header, as PDF
// holds them, globals or page stream) declares what its bytes can hold: regions and pages
// within limits::kMaxJbig2RegionBytes at one bit per pixel, and symbol dictionaries and text
// regions no more symbols or instances than limits::kMaxJbig2Symbols and eight per byte of
// their data. Segments are walked up to limits::kMaxJbig2Segments; a stream cut short ends the
// walk (the decoder reports it).
bool jbig2_sizes_acceptable(std::span<const std::uint8_t> data);

}  // namespace tunsel::platform::pdf::detail
