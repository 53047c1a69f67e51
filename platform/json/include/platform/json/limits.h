// Limits of the JSON platform layer.
#pragma once

#include <cstddef>

namespace tunsel::json {

// Arrays and objects nested deeper than this are refused with "recursion limit exceeded":
// request files nest a handful of levels, and the bound keeps parsing and destroying a tree
// off deep native recursion.
inline constexpr std::size_t kMaxRequestNesting = 128;

}  // namespace tunsel::json
