// JSON text of report value trees.
//
// Number forms: integers as plain digits; doubles in platform/text's `json_double` (the fewest
// significant digits that read back, a whole value keeping ".0"; NaN and infinities as null,
// so a report never fails on them). Strings: only '"', '\\' and control characters are
// escaped; bytes that are not valid UTF-8 become U+FFFD. Writing never throws on a value.
#pragma once

#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace tunsel::platform::json {

// Two spaces per level, ": " after keys, one member or element a line, "{}" / "[]" when
// empty. No trailing line feed (the text item of a tool result); files add one.
std::string write_pretty(const Json& value);

// No whitespace between tokens (HTTP bodies).
std::string write_compact(const Json& value);

// Quoted and escaped JSON string; invalid UTF-8 becomes U+FFFD.
std::string quote_string(std::string_view text);

// A float field of a record written straight to a file: the double whose shortest form is
// the float's shortest form, so the pretty writer prints 0.1f as 0.1 rather than
// 0.10000000149011612. Non-finite values stay non-finite (written as null).
double single_for_file(float value);

}  // namespace tunsel::platform::json
