/*
 * Converts paths to UTF-16 units and back, so that they can be sent as numbers. On Windows the
 * units are copied unchanged. Elsewhere the path is decoded as UTF-8, and each byte outside a
 * valid sequence becomes the lone unit 0xDC00 plus the byte, from which path_from_utf16 restores
 * it; any path thus comes back byte for byte.
 */
#include "tunsel-app/single_instance/utf16_path.h"

#include <string>

namespace tunsel::app {
namespace {

// Length of the valid UTF-8 sequence at `at` and its code point, or 0.
std::size_t utf8_sequence(const std::string& bytes, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    // `min` is the smallest code point that needs this length. It refuses overlong forms: E0 80 80
    // decodes to 0, below 0x800.
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(at + i);
    if ((c & 0xC0) != 0x80) return 0;
    // Six bits from each following byte: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    code = (code << 6) | (c & 0x3F);
  }
  // Refusing surrogates also keeps the escape units unambiguous: ED B2 80 would decode to 0xDC80,
  // the unit that stands for a stray byte 0x80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Does not refuse surrogates: a lone 0xD800 is written as the three bytes ED A0 80.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::vector<std::uint16_t> utf16_from_path(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  return std::vector<std::uint16_t>(wide.begin(), wide.end());
#else
  const std::string& bytes = path.native();
  std::vector<std::uint16_t> units;
  units.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(bytes, at, code);
    if (length == 0) {
      // Byte 0xFF becomes 0xDCFF. Only one byte is consumed, so a valid sequence may start at the
      // next.
      units.push_back(static_cast<std::uint16_t>(0xDC00 + static_cast<unsigned char>(bytes[at])));
      ++at;
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      code -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(code));
    }
    at += length;
  }
  return units;
#endif
}

std::filesystem::path path_from_utf16(const std::vector<std::uint16_t>& units) {
#ifdef _WIN32
  return std::filesystem::path(std::wstring(units.begin(), units.end()));
#else
  std::string bytes;
  bytes.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    // Pairs are tested first, because the low half of a real pair may lie in the range of the
    // escape units below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      bytes.push_back(static_cast<char>(unit - 0xDC00));
    } else {
      append_utf8(bytes, unit);
    }
  }
  return std::filesystem::path(bytes);
#endif
}

}  // namespace tunsel::app
