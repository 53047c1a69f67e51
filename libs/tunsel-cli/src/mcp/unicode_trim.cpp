/*
 * Trims by decoding one UTF-8 character at a time, first forwards from the start, then backwards
 * from the end. The result is a view into the caller's text, so it must not outlive that text.
 */
#include "unicode_trim.h"

#include <cstddef>
#include <cstdint>

namespace tunsel::cli::mcp {
namespace {

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Judges by the lead byte alone: 0xC2 gives 2 and 0xE3 gives 3. What is left counts as 4, which is
// right for valid UTF-8 only.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

std::uint32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    case 3: return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    default:
      return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
             (byte(3) & 0x3Fu);
  }
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[begin]));
    // The length check comes first, so decode_at does not read past the end.
    if (begin + length > text.size() || !is_white_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  // The bound is begin, so text of white space alone ends as an empty view.
  while (end > begin) {
    // Step back over continuation bytes to the lead byte of the last character.
    std::size_t lead = end - 1;
    while (lead > begin && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    if (!is_white_space(decode_at(text, lead, end - lead))) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tunsel::cli::mcp
