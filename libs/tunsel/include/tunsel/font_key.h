// The identity of a font as the recording knows it.
#pragma once

#include <cstdint>
#include <functional>

namespace tunsel {

// The identity of the interpreter's font object: equal for every glyph of the same font, and
// the same value the preflight's font table uses for that font's dictionary.
struct FontKey {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  friend bool operator==(const FontKey&, const FontKey&) = default;
};

struct FontKeyHash {
  std::size_t operator()(const FontKey& k) const {
    return std::hash<std::uint64_t>{}(k.lo ^ (k.hi * 0x9E3779B97F4A7C15ull));
  }
};

}  // namespace tunsel
