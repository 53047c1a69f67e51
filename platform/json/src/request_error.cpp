/*
 * Builds the error messages for refused requests and picks the text position that goes with them.
 * The field and type helpers pair a sentence with a position taken from the value, or from the key
 * when the key itself is at fault. describe_value supplies the "what was found" half and
 * expected_list the list of accepted names, while ReadError::text joins message and position into
 * one line.
 */
#include "platform/json/request_error.h"

#include <fmt/format.h>

#include "platform/json/writer.h"
#include "platform/text/number_form.h"

namespace tunsel::platform::json {
namespace {

// Floating-point values in messages: shortest form that reads back, exponent without '+'
// ("1e16", "1.5e-7"), whole values with ".0".
std::string float_text(double value) {
  std::string out = text::json_double(value);
  // A number form has a plus sign only in its exponent, so removing the first one is enough:
  // "1e+16" becomes "1e16".
  if (const auto plus = out.find('+'); plus != std::string::npos) out.erase(plus, 1);
  return out;
}

}  // namespace

std::string ReadError::text() const {
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

std::string describe_value(const RequestValue& value) {
  switch (value.kind()) {
    case ValueKind::Null: return "null";
    case ValueKind::Boolean: return value.boolean() ? "boolean `true`" : "boolean `false`";
    case ValueKind::UnsignedInteger: return fmt::format("integer `{}`", value.unsigned_integer());
    case ValueKind::NegativeInteger: return fmt::format("integer `{}`", value.negative_integer());
    case ValueKind::Floating: return fmt::format("floating point `{}`", float_text(value.number()));
    // Quoting escapes control characters, so a line feed in the request's string shows as \n in
    // the message.
    case ValueKind::String: return "string " + quote_string(value.string());
    case ValueKind::Array: return "sequence";
    case ValueKind::Object: return "map";
    case ValueKind::Incomplete: break;
  }
  return "incomplete value";
}

std::string expected_list(std::span<const std::string_view> names) {
  // Wording follows the count: `a`, then `a` or `b`, then one of `a`, `b`, `c`. unknown_field and
  // unknown_variant word the empty case themselves.
  switch (names.size()) {
    case 0: return "nothing";
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: break;
  }
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

const TextPosition& value_error_position(const RequestValue& value) {
  if (value.kind() == ValueKind::Array || value.kind() == ValueKind::Object) return value.first();
  return value.last();
}

// Reported at the object's end, the closing brace when it is complete, because only there is the
// key known to be absent.
ReadError missing_field(std::string_view key, const RequestValue& object) {
  return ReadError{fmt::format("missing field `{}`", key), object.last()};
}

ReadError duplicate_field(const RequestMember& member) {
  return ReadError{fmt::format("duplicate field `{}`", member.key), member.key_last};
}

ReadError unknown_field(const RequestMember& member, std::span<const std::string_view> keys) {
  const std::string expected =
      keys.empty() ? "there are no fields" : "expected " + expected_list(keys);
  return ReadError{fmt::format("unknown field `{}`, {}", member.key, expected), member.key_last};
}

// The position is passed in because the name may come from a string value or from an object key.
ReadError unknown_variant(std::string_view text, const TextPosition& where,
                          std::span<const std::string_view> variants) {
  const std::string expected =
      variants.empty() ? "there are no variants" : "expected " + expected_list(variants);
  return ReadError{fmt::format("unknown variant `{}`, {}", text, expected), where};
}

ReadError invalid_type(const RequestValue& value, std::string_view expected) {
  return ReadError{fmt::format("invalid type: {}, expected {}", describe_value(value), expected),
                   value_error_position(value)};
}

// For a value of an acceptable kind whose content is refused, such as 300 for a u8; a string there
// would be an invalid type instead.
ReadError invalid_value(const RequestValue& value, std::string_view expected) {
  return ReadError{fmt::format("invalid value: {}, expected {}", describe_value(value), expected),
                   value_error_position(value)};
}

ReadError invalid_length(std::size_t length, std::string_view expected, const TextPosition& where) {
  return ReadError{fmt::format("invalid length {}, expected {}", length, expected), where};
}

}  // namespace tunsel::platform::json
