#include "tunsel-app/imposition/source_text.h"

#include <cstddef>
#include <cwctype>

#include <locale.h>
#include <wctype.h>

namespace tunsel::app {

UiMessage source_text_message(std::string english) {
  // The catalogue's keys are in byte order; a key of its own keeps the message free of the
  // string's lifetime.
  std::size_t low = 0;
  std::size_t high = i18n::catalog_key_count();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::string_view key = i18n::catalog_key(middle);
    if (key == english) return UiMessage::key(key);
    if (key < english)
      low = middle + 1;
    else
      high = middle;
  }
  return UiMessage::text(std::move(english));
}

}  // namespace tunsel::app

namespace tunsel::app {
namespace {

// The lower-case form of one code point by the C library's case map. On POSIX systems a
// C.UTF-8 locale of its own does it, so the process's locale setting plays no part; the
// Windows runtime maps the code points of its 16-bit wide characters in any locale.
char32_t lower_code_point(char32_t c) {
#ifdef _WIN32
  if (c > 0xFFFF) return c;
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
#else
  static const locale_t locale = [] {
    locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return made ? made : ::newlocale(LC_CTYPE_MASK, "C", locale_t{});
  }();
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
#endif
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string lower_case_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    bool valid = length != 0 && i + length <= text.size();
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      valid = (byte & 0xC0) == 0x80;
      c = (c << 6) | (byte & 0x3F);
    }
    if (!valid) {
      out.push_back(text[i++]);
      continue;
    }
    // U+0130 is the one capital whose full lower-case form is two code points.
    if (c == 0x130) {
      out += "i\xCC\x87";
    } else {
      append_utf8(out, lower_code_point(c));
    }
    i += length;
  }
  return out;
}

}  // namespace tunsel::app
