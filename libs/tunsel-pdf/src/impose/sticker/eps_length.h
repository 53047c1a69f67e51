// The stroked length of an EPS file, read as a stream of tokens: no PostScript is run. Numbers
// are pushed, path and matrix operators of a small table act on them, and every other word
// clears the operands, so comments, strings and procedures read as words like any other.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tunsel-pdf/impose/sticker/stroked_length.h"

namespace tunsel::pdf::impose {

// The length in points, or "The selected EPS file does not contain a PostScript header", or
// "No stroked vector paths were found in the EPS file".
std::expected<double, std::string> eps_stroked_length_pt(std::string_view bytes);
// The same of the bytes `source` gives, read a piece at a time as they are scanned.
std::expected<double, std::string> eps_stroked_length_pt(const ByteSource& source);

// A token as a number, in one grammar whatever the locale: an optional sign, digits with an
// optional point (".5" and "5." included) and an optional exponent, or inf, infinity and nan
// in any case. No hexadecimal, no radix numbers.
std::optional<double> eps_number(std::string_view token);

}  // namespace tunsel::pdf::impose
