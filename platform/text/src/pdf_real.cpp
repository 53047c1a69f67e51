#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/text/number_form.h"

namespace tunsel::platform::text {
namespace {

// True when the text nearest / 10^k (p10 = 10^k) reads back as mantissa * 2^-shift: it lies
// closer to it than half the gap to the neighbouring float, or exactly half way with an even
// mantissa (reading rounds half to even). `boundary`: the float below is half as far away.
bool reads_back(std::uint64_t nearest, int shift, std::uint64_t mantissa, bool boundary,
                std::uint64_t p10) {
  using u128 = unsigned __int128;
  const u128 text = static_cast<u128>(nearest) << shift;
  const u128 exact = static_cast<u128>(mantissa) * p10;
  const bool above = text >= exact;
  const u128 distance = 4 * (above ? text - exact : exact - text);
  const u128 half_gap = static_cast<u128>(p10) * (above || !boundary ? 2 : 1);
  return distance < half_gap || (distance == half_gap && (mantissa & 1) == 0);
}

// The shortest fixed-point text of a finite float that reads back as the same float, the
// nearest such text when several are as short (what std::to_chars gives in fixed form). Content
// reals mostly have a few decimals: for those the text is found with integer arithmetic. With
// value = m * 2^-s exactly, the nearest k-decimal text is round(m * 10^k / 2^s); the smallest k
// whose text reads back wins (fewer decimals are shorter, and the nearest text of a length reads
// back whenever any of that length does); whether it reads back is decided in integers too.
char* format_real(float value, char* text) {
  constexpr int kMaxFastDecimals = 8;
  constexpr std::uint64_t kPowers[kMaxFastDecimals + 1] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint64_t mantissa = bits & 0x7FFFFF;
  int exponent = biased - 150;  // value = mantissa * 2^exponent
  if (biased == 0) {
    exponent = -149;
  } else {
    mantissa |= 0x800000;
  }
  char* out = text;
  if (negative) *out++ = '-';
  if (mantissa == 0) {
    *out++ = '0';
    return out;
  }
  if (exponent >= 0) {
    // A whole number: its digits are exact, as long as they fit in 64 bits.
    if (exponent <= 39) {
      const unsigned __int128 whole = static_cast<unsigned __int128>(mantissa) << exponent;
      if (whole <= std::numeric_limits<std::uint64_t>::max()) {
        return std::to_chars(out, text + kPdfRealMaxChars, static_cast<std::uint64_t>(whole)).ptr;
      }
    }
    return std::to_chars(text, text + kPdfRealMaxChars, value, std::chars_format::fixed).ptr;
  }
  const int shift = -exponent;
  // Below the smallest power of two of its exponent lies a float half as far away.
  const bool boundary = mantissa == 0x800000 && biased > 1;
  for (int k = 0; k <= kMaxFastDecimals && shift < 64; ++k) {
    const std::uint64_t scaled = mantissa * kPowers[k];  // below 2^51
    // Round half to even: an exact tie between two texts that both read back goes to the
    // even last digit, as std::to_chars chooses.
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const std::uint64_t remainder = scaled & ((half << 1) - 1);
    std::uint64_t nearest = scaled >> shift;
    if (remainder > half || (remainder == half && (nearest & 1) != 0)) ++nearest;
    if (!reads_back(nearest, shift, mantissa, boundary, kPowers[k])) continue;
    char digits[24];
    char* digits_end = std::to_chars(digits, digits + sizeof digits, nearest).ptr;
    const auto count = static_cast<int>(digits_end - digits);
    char* p = out;
    if (count <= k) {
      *p++ = '0';
      if (k > 0) *p++ = '.';
      for (int i = count; i < k; ++i) *p++ = '0';
      p = std::copy(digits, digits_end, p);
    } else {
      p = std::copy(digits, digits_end - k, p);
      if (k > 0) {
        *p++ = '.';
        p = std::copy(digits_end - k, digits_end, p);
      }
    }
    return p;
  }
  return std::to_chars(text, text + kPdfRealMaxChars, value, std::chars_format::fixed).ptr;
}

}  // namespace

char* write_pdf_real(char* out, float value) { return format_real(value, out); }

}  // namespace tunsel::platform::text
