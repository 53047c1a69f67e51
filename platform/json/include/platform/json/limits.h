// Limits of the JSON platform layer.
#pragma once

#include <cstddef>

namespace tunsel::platform::json {

// Arrays and objects nested deeper than this are refused with "recursion limit exceeded":
// request files nest a handful of levels, and the bound keeps parsing and destroying a tree
// off deep native recursion.
inline constexpr std::size_t kMaxRequestNesting = 128;

// Values (scalars, arrays, objects) in one request text. A tree node (about 160 bytes) costs
// far more memory than the two bytes "0," that make one, so the count is bounded on its own;
// real requests hold a few thousand values.
inline constexpr std::size_t kMaxRequestValues = std::size_t{1} << 20;

// Fields of one record kind. read_record marks the fields it met in a fixed-size set; a
// record listing more is a programming error (the largest request record has 32 fields).
inline constexpr std::size_t kMaxRecordFields = 64;

}  // namespace tunsel::platform::json
