/*
 * Turns floats and doubles into text through std::to_chars, which ignores the locale. The JSON
 * forms ask it for the shortest scientific text and lay the digits out again, because the choice
 * between plain and exponent form hangs on the decimal exponent. The fixed forms build on one
 * another: trimmed_decimal edits the text of fixed_decimal, and write_real works in 64-bit
 * integers until a value is too large for them, then uses fixed_decimal too. No mutable state is
 * shared, so calls may come in any order.
 */
#include "platform/text/number_form.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tunsel::platform::text {
namespace {

// A double's widest fixed form: 309 integer digits (about 1e308), or "0." and 1074 fraction
// digits at 48 places and below; with a sign and a point this holds every one of them.
constexpr std::size_t kFixedChars = 400;

// Splits the shortest scientific form ("-1.2345e-07") into sign, digits and exponent and lays
// it out in plain decimal when the exponent lies in [plain_min, plain_max].
std::string layout_number(std::string_view sci, int plain_min, int plain_max) {
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string mantissa(sci.substr(0, e_pos));
  int exponent = 0;
  if (e_pos != std::string_view::npos) {
    std::string_view exp_text = sci.substr(e_pos + 1);
    // std::from_chars rejects a leading '+'; with it left in, "1e+21" would keep exponent 0 and
    // come out as "1.0".
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;

  std::string out = negative ? "-" : "";
  if (exponent >= plain_min && exponent <= plain_max) {
    const int point = exponent + 1;  // digits before the decimal point
    // "1e-05" has exponent -5, so point is -4: four zeros go between "0." and the digit, giving
    // 0.00001.
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-point), '0');
      out += digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
      // 300 arrives as "3e+02": one digit and point 3, so two zeros are added, then ".0".
      out += digits;
      out.append(static_cast<size_t>(point) - digits.size(), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<size_t>(point));
      out += '.';
      out += digits.substr(static_cast<size_t>(point));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  // Going through an int drops the zero padding of std::to_chars: "1e-07" becomes "1e-7".
  out += std::to_string(std::abs(exponent));
  return out;
}

// Stays a template so that std::to_chars sees the caller's own type: 0.1f gives "0.1", while the
// same value widened to double would give 0.10000000149011612. Zero is settled before the layout
// to keep its sign.
template <typename Float>
std::string json_float(Float value, int plain_min, int plain_max) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return layout_number(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)),
                       plain_min, plain_max);
}

constexpr std::array<std::uint64_t, 10> kPow10{1,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};
constexpr double kTwoTo53 = 9007199254740992.0;

void append_integer(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  char digits[20];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::size_t digit_count(std::uint64_t value) {
  std::size_t n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

}  // namespace

std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Fixed notation without a precision is the shortest form that reads back.
  char buffer[kFixedChars];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// -0.0 == 0 holds, so either zero is replaced by the positive one; NaN compares unequal and passes
// through.
std::string message_number(double value) { return shortest_decimal(value == 0 ? 0.0 : value); }

std::string json_double(double value) { return json_float(value, -5, 15); }

std::string json_single(float value) { return json_float(value, -6, 12); }

std::string pdf_real(float value) {
  char buffer[kPdfRealMaxChars];
  return std::string(buffer, write_pdf_real(buffer, value));
}

std::string fixed_decimal(double value, int places) {
  char buffer[kFixedChars];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                          std::chars_format::fixed, std::clamp(places, 0, 48));
  if (error != std::errc{}) return {};
  return std::string(buffer, end);
}

std::string trimmed_decimal(double value, int places) {
  std::string out = fixed_decimal(value, places);
  // Without a point the zeros belong to the whole number: "120" must not become "12".
  if (out.find('.') != std::string::npos) {
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  return out;
}

void write_real(std::string& out, double value, std::uint8_t max_decimals) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  const double a = std::fabs(value);
  // c is the number of decimals really written. For 2.5e15 with 3 asked for, even ten times the
  // value passes 2^53, so c drops to 0.
  std::size_t c = std::min<std::size_t>(max_decimals, 9);
  while (c > 0 && static_cast<double>(kPow10[c]) * a >= kTwoTo53) --c;
  const double scaled = static_cast<double>(kPow10[c]) * a;
  // 1e19 lies below 2^64, so whatever gets past this test fits the unsigned integer below.
  if (scaled >= 1e19) {
    // A float this large is a whole number: its exact digits.
    if (value < 0) out += '-';
    out += fixed_decimal(a, 0);
    return;
  }
  // std::round takes halves away from zero: 1.0625 at 3 decimals is 1062.5, then 1063. The sign is
  // added only after the zero test, so -0.0004 gets no minus.
  const std::uint64_t v = static_cast<std::uint64_t>(std::round(scaled));
  if (v == 0) {
    out += '0';
    return;
  }
  if (value < 0) out += '-';
  append_integer(out, v / kPow10[c]);
  std::uint64_t fraction = v % kPow10[c];
  if (fraction == 0) return;
  // c falls with each dropped zero, so it stays the number of decimals that fraction stands for.
  // 0.05 at 3 decimals: 50 becomes 5 and c becomes 2, which leaves one zero to put before the 5.
  while (fraction % 10 == 0) {
    fraction /= 10;
    --c;
  }
  out += '.';
  out.append(c - digit_count(fraction), '0');
  append_integer(out, fraction);
}

}  // namespace tunsel::platform::text
