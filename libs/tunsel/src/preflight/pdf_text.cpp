/*
 * Picks the encoding of a PDF file name from its leading byte order mark, drops the mark and
 * writes the rest as UTF-8. Bytes without a mark become one code point each.
 */
#include "pdf_text.h"

#include <cstdint>

#include <unicode/utf8.h>

#include "platform/text/utf8.h"

namespace tunsel::preflight::detail {
namespace {

void append_utf8(char32_t c, std::string& out) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
  out.append(buffer, static_cast<std::size_t>(length));
}

std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

}  // namespace

std::string file_name_text(std::string_view bytes) {
  std::string out;
  if (bytes.size() >= 2 && byte_at(bytes, 0) == 0xFE && byte_at(bytes, 1) == 0xFF) {
    auto unit = [&](std::size_t i) -> char32_t {
      return (byte_at(bytes, i) << 8) | byte_at(bytes, i + 1);
    };
    // Units start after the two mark bytes, and an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const char32_t u = unit(i);
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
        const char32_t low = unit(i + 2);
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (low >= 0xDC00 && low < 0xE000) {
          append_utf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
          i += 2;
          continue;
        }
      }
      // U8_APPEND_UNSAFE does not validate its input, so a lone surrogate must be replaced before
      // it gets there.
      append_utf8(u >= 0xD800 && u < 0xE000 ? char32_t{0xFFFD} : u, out);
    }
    return out;
  }
  if (bytes.size() >= 3 && byte_at(bytes, 0) == 0xEF && byte_at(bytes, 1) == 0xBB &&
      byte_at(bytes, 2) == 0xBF) {
    return platform::text::valid_utf8(bytes.substr(3));
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) append_utf8(byte_at(bytes, i), out);
  return out;
}

}  // namespace tunsel::preflight::detail
