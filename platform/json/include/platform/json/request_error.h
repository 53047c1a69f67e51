// Errors of the strict request reader and the message texts of its typed reading.
//
// A `ReadError` is one message plus the place in the text where reading stopped; `text()`
// is the full message "{message} at line {line} column {column}" that request readers pass
// on inside their own error texts. The builders below give the messages of typed reading:
//
//   missing field `{key}`                       duplicate field `{key}`
//   unknown field `{key}`, expected {list}      unknown variant `{text}`, expected {list}
//   invalid type: {found}, expected {what}      invalid value: {found}, expected {what}
//   invalid length {n}, expected {what}
//
// {found} describes a value: "null", "boolean `true`", "integer `300`", "floating point
// `1.5`", "string \"x\"", "sequence", "map". {list} names keys or values between backquotes:
// "`A`", "`A` or `B`", "one of `A`, `B`, `C`" ("there are no fields" / "there are no
// variants" for an empty list).
//
// Where each error stands: a type or value error about a scalar at its last byte, about an
// array or object at its opening bracket; a missing field or a wrong length at the closing
// bracket of the object or array; a duplicate or unknown field at the closing quote of its
// key. The order of these places is what lets RequestDocument report the first fault of a
// text in text order.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/request_value.h"

namespace tunsel::platform::json {

struct ReadError {
  std::string message;    // without the position
  TextPosition position;  // where reading stopped

  // "{message} at line {line} column {column}".
  std::string text() const;
};

// "{found}" of a value, as above.
std::string describe_value(const RequestValue& value);
// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string expected_list(std::span<const std::string_view> names);

ReadError missing_field(std::string_view key, const RequestValue& object);
ReadError duplicate_field(const RequestMember& member);
ReadError unknown_field(const RequestMember& member, std::span<const std::string_view> keys);
ReadError unknown_variant(std::string_view text, const TextPosition& where,
                          std::span<const std::string_view> variants);
ReadError invalid_type(const RequestValue& value, std::string_view expected);
ReadError invalid_value(const RequestValue& value, std::string_view expected);
// `where` is normally the array's closing bracket: `array.last()`.
ReadError invalid_length(std::size_t length, std::string_view expected, const TextPosition& where);

// The place that a type or value error about `value` names (see above).
const TextPosition& value_error_position(const RequestValue& value);

}  // namespace tunsel::platform::json
