// Typed reading of request values: the value types that request records are made of, and
// records read by key (objects) or by position (arrays). Errors are those of
// request_error.h, placed as described there.
//
// Expected-type words: "f64" (any number), "u64" / "u16" / "u8" (a JSON integer without
// fraction or exponent, in range), "a boolean", "a string", "a sequence", "struct {Name}",
// "string or map" (enumerations), "unit variant", "map with a single key".
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/request_error.h"
#include "platform/json/request_value.h"

namespace tunsel::platform::json {

// Any JSON number as a double.
std::expected<double, ReadError> read_f64(const RequestValue& value);
// A non-negative JSON integer; floats (2.0, 2e0) are "invalid type", negative integers and
// integers beyond the range are "invalid value".
std::expected<std::uint64_t, ReadError> read_u64(const RequestValue& value);
std::expected<std::uint16_t, ReadError> read_u16(const RequestValue& value);
std::expected<std::uint8_t, ReadError> read_u8(const RequestValue& value);
std::expected<bool, ReadError> read_bool(const RequestValue& value);
std::expected<std::string, ReadError> read_string(const RequestValue& value);
// The elements of an array ("a sequence"); `null` is refused like any other non-array.
std::expected<std::span<const RequestValue>, ReadError> read_sequence(const RequestValue& value);

// An enumeration: a string naming one of `variants`, or an object with exactly one member
// whose key names one and whose value is null. Returns the index into `variants`.
//   other text      -> unknown variant `{text}`, expected {list}
//   object with 0 or 2+ members -> invalid value: map, expected map with a single key
//   member value not null       -> invalid type: {found}, expected unit variant
//   any other value -> invalid type: {found}, expected {expected}
std::expected<std::size_t, ReadError> read_variant(const RequestValue& value,
                                                   std::span<const std::string_view> variants,
                                                   std::string_view expected = "string or map");

// null -> absent, anything else through `reader`.
template <class Reader>
auto read_optional(const RequestValue& value, Reader&& reader)
    -> std::expected<std::optional<typename std::invoke_result_t<Reader, const RequestValue&>::value_type>,
                     ReadError> {
  using T = typename std::invoke_result_t<Reader, const RequestValue&>::value_type;
  if (value.is_null()) return std::optional<T>();
  auto read = reader(value);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::optional<T>(std::move(*read));
}

// An array whose every element is read by `reader`, in order; the first failure ends it.
template <class Reader>
auto read_list(const RequestValue& value, Reader&& reader)
    -> std::expected<std::vector<typename std::invoke_result_t<Reader, const RequestValue&>::value_type>,
                     ReadError> {
  using T = typename std::invoke_result_t<Reader, const RequestValue&>::value_type;
  auto elements = read_sequence(value);
  if (!elements) return std::unexpected(std::move(elements.error()));
  std::vector<T> out;
  out.reserve(elements->size());
  for (const RequestValue& element : *elements) {
    auto read = reader(element);
    if (!read) return std::unexpected(std::move(read.error()));
    out.push_back(std::move(*read));
  }
  return out;
}

// ---- Records --------------------------------------------------------------------------------

enum class UnknownKeys : std::uint8_t {
  skip,    // a key the record does not list is skipped with its value, however often
  refuse,  // "unknown field `{key}`, expected {list of the record's keys}"
};

struct RecordField {
  std::string_view key;
  bool required = false;
};

inline constexpr std::size_t kMaxRecordFields = 64;

struct RecordShape {
  std::string_view name;                // type errors expect "struct {name}"
  std::span<const RecordField> fields;  // declaration order: also the order of the array form
  UnknownKeys unknown_keys = UnknownKeys::skip;
  bool array_form = true;               // whether the record may be written as an array
};

// Which fields of a record were present (by index into RecordShape::fields).
using PresentFields = std::bitset<kMaxRecordFields>;

// Called for each present field with its index and value; stores the value or fails.
using FieldReader = std::function<std::expected<void, ReadError>(std::size_t, const RequestValue&)>;

// Reads `value` as the record `shape`.
// Object form: members in text order; a listed key is handed to `read_field` (a second
// occurrence fails with "duplicate field `{key}`" before its value is looked at); unlisted
// keys are skipped or refused by `unknown_keys`. At the end the first required field (in
// declaration order) that is absent fails with "missing field `{key}`".
// Array form: element i is field i; when the array ends before a required field, "invalid
// length {i}, expected struct {name} with {n} elements" (i that field's index); more elements
// than fields, "invalid length {size}, expected fewer elements in array".
// Any other value: "invalid type: {found}, expected struct {name}".
// Null values are handed to `read_field` like any other (optional fields accept them).
std::expected<PresentFields, ReadError> read_record(const RequestValue& value,
                                                    const RecordShape& shape,
                                                    const FieldReader& read_field);

}  // namespace tunsel::platform::json
