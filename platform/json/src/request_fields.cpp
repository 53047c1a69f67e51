/*
 * Converts parsed request values into C++ values, or into a ReadError that names the type wanted.
 * The fixed-width integer readers share read_unsigned and differ in their limit and type name.
 * read_variant maps a name to its index in a caller's list. Nothing is coerced between strings,
 * booleans and numbers.
 */
#include "platform/json/request_fields.h"

#include <limits>
#include <stdexcept>

#include <fmt/format.h>

namespace tunsel::platform::json {
namespace {

// A JSON integer no larger than `max`, under the name `type` in messages.
std::expected<std::uint64_t, ReadError> read_unsigned(const RequestValue& value, std::uint64_t max,
                                                      std::string_view type) {
  // A negative integer is the right kind with a bad value, so it gets invalid_value. Floating
  // point is the wrong kind even when whole: 3.0 and 1e2 are refused.
  switch (value.kind()) {
    case ValueKind::UnsignedInteger:
      if (value.unsigned_integer() > max) return std::unexpected(invalid_value(value, type));
      return value.unsigned_integer();
    case ValueKind::NegativeInteger: return std::unexpected(invalid_value(value, type));
    default: return std::unexpected(invalid_type(value, type));
  }
}

}  // namespace

std::expected<double, ReadError> read_f64(const RequestValue& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  // Integers are accepted and converted; those beyond 2^53 may round, as 9007199254740993 becomes
  // 9007199254740992.
  return value.number();
}

std::expected<std::uint64_t, ReadError> read_u64(const RequestValue& value) {
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::expected<std::uint32_t, ReadError> read_u32(const RequestValue& value) {
  // The limit is checked in 64 bits before the cast below, which would otherwise wrap: 4294967297
  // would become 1.
  const auto read = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!read) return std::unexpected(read.error());
  return static_cast<std::uint32_t>(*read);
}

std::expected<std::uint16_t, ReadError> read_u16(const RequestValue& value) {
  const auto read = read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!read) return std::unexpected(read.error());
  return static_cast<std::uint16_t>(*read);
}

std::expected<std::uint8_t, ReadError> read_u8(const RequestValue& value) {
  const auto read = read_unsigned(value, std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!read) return std::unexpected(read.error());
  return static_cast<std::uint8_t>(*read);
}

std::expected<bool, ReadError> read_bool(const RequestValue& value) {
  if (value.kind() != ValueKind::Boolean) return std::unexpected(invalid_type(value, "a boolean"));
  return value.boolean();
}

std::expected<std::string, ReadError> read_string(const RequestValue& value) {
  if (value.kind() != ValueKind::String) return std::unexpected(invalid_type(value, "a string"));
  return value.string();
}

// The span points into the value's own elements, so the value must outlive it. An array that broke
// off passes as well, with the elements read so far.
std::expected<std::span<const RequestValue>, ReadError> read_sequence(const RequestValue& value) {
  if (value.kind() != ValueKind::Array) return std::unexpected(invalid_type(value, "a sequence"));
  return value.elements();
}

// Accepts a bare name or an object with that name as its one key and null as its value: "a" and
// {"a": null} give the same index. Names must match exactly.
std::expected<std::size_t, ReadError> read_variant(const RequestValue& value,
                                                   std::span<const std::string_view> variants,
                                                   std::string_view expected) {
  const auto find = [&](const std::string& text,
                        const TextPosition& where) -> std::expected<std::size_t, ReadError> {
    for (std::size_t i = 0; i < variants.size(); ++i)
      if (variants[i] == text) return i;
    return std::unexpected(unknown_variant(text, where, variants));
  };
  if (value.kind() == ValueKind::String) return find(value.string(), value.last());
  if (value.kind() != ValueKind::Object) return std::unexpected(invalid_type(value, expected));
  if (value.members().size() != 1) {
    // An object that broke off is no single-key map either way; its syntax error comes later.
    if (!value.complete()) return std::unexpected(ReadError{"incomplete value", value.last()});
    // Reached by a complete {} and by an object with two or more members.
    return std::unexpected(invalid_value(value, "map with a single key"));
  }
  const RequestMember& member = value.members().front();
  auto index = find(member.key, member.key_last);
  // An unknown name is reported before its value is looked at, which keeps errors in text order.
  if (!index) return index;
  if (!member.value.is_null()) return std::unexpected(invalid_type(member.value, "unit variant"));
  return index;
}

}  // namespace tunsel::platform::json
