// Every text form of a number that the program writes: in messages and findings, in JSON
// reports, in PDF content streams and in the grommet update. Each form is one function here, so
// that two writers of the same form cannot drift apart. None depends on the locale: the
// decimal point is always ".".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tunsel::platform::text {

// The shortest decimal digits that read back as the same double, never with an exponent and
// without a point for whole values: 300, 0.25, 312.20000000000005, 1e21 as a 1 and 21 zeros,
// 5e-324 with all its 323 zeros. Negative zero is "-0" (it reads back as itself); "NaN",
// "inf" and "-inf" for the values that have no digits.
std::string shortest_decimal(double value);

// A number in an error message of a tool: the shortest decimal, except that zero of either sign
// is "0" (a limit of -0 is refused as "not 0").
std::string message_number(double value);

// A double in a JSON report: the fewest significant digits that read back; plain decimal for
// decimal exponents -5..15 with ".0" kept on whole values (300.0, 0.00001, -0.0), exponent form
// otherwise ("1e-7", "1.5e+16", "1e+100"); "null" for NaN and infinities.
std::string json_double(double value);

// A single-precision field printed straight to a file: the fewest digits that read back to the
// same float, plain decimal for decimal exponents -6..12, the exponent form of `json_double`
// otherwise (0.1, 0.000001, 1e-7, 1e+13); "null" for NaN and infinities.
std::string json_single(float value);

// The room `write_pdf_real` needs: the longest shortest form of a float, sign included, is 48
// bytes (the smallest subnormal).
inline constexpr std::size_t kPdfRealMaxChars = 64;

// A real of a PDF content stream or object: the shortest decimal that reads back as the same
// 32-bit value, never with an exponent (0.1, 2, 0.0000001, -0); the nearest such text when
// several are as short. Writes at most kPdfRealMaxChars bytes at `out`, returns their end; no
// allocation. The value must be finite (PDF has no text for the others).
char* write_pdf_real(char* out, float value);
// The same as a text.
std::string pdf_real(float value);

// `places` decimals exactly (0 to 48; others are clamped), the nearest such text with an exact
// tie to the even digit, where a message's template fixes the precision: fixed_decimal(99.5, 0)
// is "100", (0.125, 2) "0.12". Non-finite values are "nan", "inf" and "-inf".
std::string fixed_decimal(double value, int places);

// `fixed_decimal`, then trailing zeros and a trailing point removed, and "-0" made "0": 2.99861
// to 1 place is "3", 3.54 to 2 places "3.54". With 48 places this is the exact expansion that
// the bleed writers put into content streams (0.1 is 0.100000000000000005551115123125782702118
// 158340454, -1e-60 is 0). Callers pass finite values.
std::string trimmed_decimal(double value, int places);

// Appends `value` with at most `max_decimals` decimals (above 9 acts as 9), rounding halves away
// from zero, the form of the grommet update's drawing and signature: no exponent, no trailing
// zeros, no point for whole values, and a minus only when the written value is not zero (1.0625
// to 3 decimals is 1.063, -0.0004 is 0). Fewer decimals are written where 10^decimals × |value|
// would pass 2^53, so that the scaled value stays exact; |value| × 10^decimals of 1e19 or more
// is written as the whole number. NaN and infinities are written "0".
void write_real(std::string& out, double value, std::uint8_t max_decimals);

}  // namespace tunsel::platform::text
