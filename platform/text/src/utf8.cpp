/*
 * Checks, writes and repairs UTF-8 one sequence at a time. To repair a text, valid_utf8 works from
 * the front: utf8_sequence_length judges the first sequence, append_valid_sequence copies it or
 * substitutes for one byte, and the bytes used are cut off until none remain.
 */
#include "platform/text/utf8.h"

namespace tunsel::platform::text {

std::size_t utf8_sequence_length(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // The smallest code point that needs this length; C0 AF decodes to 0x2F, below 0x80, and so is
  // refused as overlong.
  std::uint32_t min;
  std::uint32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which reads s[1] to s[len - 1].
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::size_t append_valid_sequence(std::string& out, std::string_view s) {
  const std::size_t len = utf8_sequence_length(s);
  if (len == 0) {
    out += "\xEF\xBF\xBD";
    // Taking a single byte lets a valid sequence right after a bad byte survive, and keeps the
    // loop in valid_utf8 moving.
    return 1;
  }
  out.append(s.substr(0, len));
  return len;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) text.remove_prefix(append_valid_sequence(out, text));
  return out;
}

}  // namespace tunsel::platform::text
