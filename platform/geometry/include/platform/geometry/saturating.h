// Counts and sizes that input can inflate saturate at the largest value instead of wrapping,
// and a real length turns into a count without undefined behaviour whatever its value.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tunsel {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

// The whole count a real stands for, truncated toward zero: 0 for NaN and for values below 1,
// the largest count for values of 2^64 and more (infinity included). Callers floor or ceil
// first, as their rule says.
inline std::uint64_t saturating_count(double value) {
  if (!(value >= 1)) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace tunsel
