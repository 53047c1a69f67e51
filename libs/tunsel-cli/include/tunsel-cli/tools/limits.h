// Bounds of the tool commands.
#pragma once

#include <cstddef>

namespace tunsel::cli::limits {

// A tool reads its input PDF whole into memory; a larger file is refused as unreadable
// ("File too large") instead of exhausting memory.
inline constexpr std::size_t kMaxToolInputBytes = std::size_t{16} << 30;

}  // namespace tunsel::cli::limits
