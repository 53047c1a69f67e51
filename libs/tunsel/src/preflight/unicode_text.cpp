/*
 * Decodes UTF-8, classifies characters and lower-cases them through ICU, with ASCII answered
 * directly before any ICU call.
 */
#include "unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace tunsel::preflight::detail {

// `i` must be below the text's size. U8_NEXT moves `at` past at least one byte even for an invalid
// sequence, which it reports as a negative value, so for_each_code_point keeps advancing.
char32_t next_code_point(std::string_view text, std::size_t i, std::size_t& length) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  auto at = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(s, at, n, c);
  length = static_cast<std::size_t>(at) - i;
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return is_alphabetic(c) || (c >= '0' && c <= '9');
  if (is_alphabetic(c)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Appends nothing when the mapping fails. The result can be longer than the source: U+0130 becomes
// an i and a combining dot.
void append_lower(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return;
  }
  // A code point above U+FFFF takes two UTF-16 units, so two are enough for one character.
  UChar source[2];
  std::int32_t source_length = 0;
  UBool error = false;
  U16_APPEND(source, source_length, 2, static_cast<UChar32>(c), error);
  UChar lower[8];
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t lower_length = u_strToLower(lower, 8, source, source_length, "", &status);
  if (U_FAILURE(status) || error) return;
  char utf8[32];
  std::int32_t utf8_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8, sizeof utf8, &utf8_length, lower, lower_length, &status);
  if (U_SUCCESS(status)) out.append(utf8, static_cast<std::size_t>(utf8_length));
}

}  // namespace tunsel::preflight::detail
