// UTF-8 checks shared by the JSON reader and writer, the reports and the PDF readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tunsel::platform::text {

// Length of the valid UTF-8 sequence at the start of `s` (1 for ASCII), or 0 when it is not
// valid: overlong forms, surrogates, values above U+10FFFF and cut-off sequences are invalid.
// `s` must not be empty.
std::size_t utf8_sequence_length(std::string_view s);

// Appends the valid UTF-8 sequence at the start of `s` (not empty), or U+FFFD for its first
// byte when none starts there; returns how many bytes of `s` that took.
std::size_t append_valid_sequence(std::string& out, std::string_view s);

// Appends code point `code` (at most U+10FFFF, no surrogate) as UTF-8.
void append_utf8(std::string& out, std::uint32_t code);

// `text` with every byte sequence that is not valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace tunsel::platform::text
