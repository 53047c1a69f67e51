// Bounds of the tool commands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tunsel::cli::limits {

// A tool reads its input PDF whole into memory; a larger file is refused as unreadable
// ("File too large") instead of exhausting memory.
inline constexpr std::size_t kMaxToolInputBytes = std::size_t{16} << 30;

// Resolution of the tools whose work has no bound of its own but the page's pixels (ink
// coverage): the driver's bound.
inline constexpr double kMaxBoundedDpi = 10000;
// Pixels of one page such a tool counts (an A4 page at about 3300 dpi): past it the call is
// refused before any page is rendered, instead of holding the tool slot for minutes.
inline constexpr std::uint64_t kMaxCountedPagePixels = std::uint64_t{1} << 30;

}  // namespace tunsel::cli::limits
