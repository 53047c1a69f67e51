// Gutter texts: "5, 7" → [5, 7]. Shared by the free grid and the factory-job check.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tunsel-pdf/impose/free_grid.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {
namespace {

// Code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the UTF-8 sequence of a white-space code point at the start of `s`, or 0.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return is_unicode_space(b0) ? 1 : 0;
  auto cont = [&](std::size_t i) { return static_cast<unsigned char>(s[i]) & 0x3F; };
  if ((b0 & 0xE0) == 0xC0 && s.size() >= 2) {
    return is_unicode_space(char32_t((b0 & 0x1F) << 6 | cont(1))) ? 2 : 0;
  }
  if ((b0 & 0xF0) == 0xE0 && s.size() >= 3) {
    return is_unicode_space(char32_t((b0 & 0x0F) << 12 | cont(1) << 6 | cont(2))) ? 3 : 0;
  }
  return 0;  // no white space needs four bytes
}

// Length of a white-space code point that ends `s`, or 0.
std::size_t trailing_space(std::string_view s) {
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    const auto b = static_cast<unsigned char>(s[s.size() - len]);
    const bool lead = len == 1 ? b < 0x80 : (b & 0xC0) != 0x80;
    if (!lead) continue;
    return leading_space(s.substr(s.size() - len)) == len ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::optional<double> read_decimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t mantissa_start = i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++int_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;

  const std::string_view number = text.substr(mantissa_start);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: decide which by the decimal magnitude, so that
    // the result is infinite (refused by the callers) or zero, as a plain reading would give.
    std::int64_t first_nonzero = -1;  // decimal position of the first nonzero digit
    std::int64_t position = static_cast<std::int64_t>(int_digits);
    for (std::size_t k = mantissa_start; k < mantissa_end; ++k) {
      if (text[k] == '.') continue;
      --position;
      if (text[k] != '0' && first_nonzero < 0) first_nonzero = position;
    }
    std::int64_t exponent = 0;
    if (mantissa_end < text.size()) {
      std::size_t k = mantissa_end + 1;
      const bool exp_negative = text[k] == '-';
      if (text[k] == '+' || text[k] == '-') ++k;
      for (; k < text.size(); ++k) {
        exponent = std::min<std::int64_t>(exponent * 10 + (text[k] - '0'), 1 << 20);
      }
      if (exp_negative) exponent = -exponent;
    }
    value = first_nonzero + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::expected<double, std::string> parse_spacing_value(std::string_view piece) {
  const std::optional<double> value = read_decimal(trim_unicode_space(piece));
  if (!value || !std::isfinite(*value) || *value < 0 || *value > limits::kMaxLengthMm) {
    return std::unexpected(std::string("IMPOSITION_INVALID_SPACING"));
  }
  return *value == 0 ? 0.0 : *value;  // minus zero counts as 0
}

std::expected<std::vector<double>, std::string> parse_spacing_list(std::string_view text) {
  text = trim_unicode_space(text);
  if (text.empty()) return std::vector<double>{0.0};
  std::vector<double> gutters;
  while (true) {
    const std::size_t comma = text.find(',');
    auto value = parse_spacing_value(text.substr(0, comma));
    if (!value) return std::unexpected(value.error());
    gutters.push_back(*value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return gutters;
}

}  // namespace tunsel::pdf::impose
