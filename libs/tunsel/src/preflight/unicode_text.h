// The Unicode character classes and case mapping that the spot name checks use, from ICU.
#pragma once

#include <string>
#include <string_view>

namespace tunsel::preflight::detail {

// Calls `visit(code_point, start, length)` for every character of UTF-8 `text`; an invalid
// sequence is one character U+FFFD of its bytes.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit&& visit);

// Alphabetic (the Unicode property) or numeric (general categories Nd, Nl, No).
bool is_alphanumeric(char32_t c);
bool is_alphabetic(char32_t c);
// The full lower-case mapping of one character, in UTF-8, appended to `out`.
void append_lower(char32_t c, std::string& out);

// One character of `text` from byte `i`: its code point and byte length.
char32_t next_code_point(std::string_view text, std::size_t i, std::size_t& length);

template <typename Visit>
void for_each_code_point(std::string_view text, Visit&& visit) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const char32_t c = next_code_point(text, i, length);
    visit(c, i, length);
    i += length;
  }
}

}  // namespace tunsel::preflight::detail
