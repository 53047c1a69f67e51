// Typed reading of request values: the value types that request records are made of. Records
// themselves are read by request_record.h. Errors are those of request_error.h, placed as
// described there.
//
// Expected-type words: "f64" (any number), "u64" / "u32" / "u16" / "u8" (a JSON integer without
// fraction or exponent, in range), "a boolean", "a string", "a sequence", "struct {Name}",
// "string or map" (enumerations), "unit variant", "map with a single key".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/request_error.h"
#include "platform/json/request_value.h"

namespace tunsel::platform::json {

// Any JSON number as a double.
std::expected<double, ReadError> read_f64(const RequestValue& value);
// A non-negative JSON integer; floats (2.0, 2e0) are "invalid type", negative integers and
// integers beyond the range are "invalid value".
std::expected<std::uint64_t, ReadError> read_u64(const RequestValue& value);
std::expected<std::uint32_t, ReadError> read_u32(const RequestValue& value);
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

// An enumeration whose request texts are `names`, in the enumeration's declaration order
// (index i names enumerator i); errors as for read_variant.
template <class Enum>
std::expected<Enum, ReadError> read_enum(const RequestValue& value,
                                         std::span<const std::string_view> names) {
  auto index = read_variant(value, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<Enum>(*index);
}

// null -> absent, anything else through `reader`.
template <class Reader>
auto read_optional(const RequestValue& value, Reader&& reader) -> std::expected<
    std::optional<typename std::invoke_result_t<Reader, const RequestValue&>::value_type>,
    ReadError> {
  using T = typename std::invoke_result_t<Reader, const RequestValue&>::value_type;
  if (value.is_null()) return std::optional<T>();
  auto read = reader(value);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::optional<T>(std::move(*read));
}

// An array whose every element is read by `reader`, in order; the first failure ends it.
template <class Reader>
auto read_list(const RequestValue& value, Reader&& reader) -> std::expected<
    std::vector<typename std::invoke_result_t<Reader, const RequestValue&>::value_type>,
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

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;

// The reading a value type implies: read_f64 for double, read_u64 / read_u32 / read_u16 /
// read_u8 for
// those integers, read_bool, read_string, and read_optional / read_list around the reading
// of the element type. Enumerations and records have no implied reading (name theirs).
template <class T>
std::expected<T, ReadError> read_value(const RequestValue& value) {
  if constexpr (std::is_same_v<T, double>)
    return read_f64(value);
  else if constexpr (std::is_same_v<T, bool>)
    return read_bool(value);
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return read_u64(value);
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return read_u32(value);
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return read_u16(value);
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return read_u8(value);
  else if constexpr (std::is_same_v<T, std::string>)
    return read_string(value);
  else if constexpr (kIsOptional<T>)
    return read_optional(value, read_value<typename T::value_type>);
  else if constexpr (kIsList<T>)
    return read_list(value, read_value<typename T::value_type>);
  else
    static_assert(!std::is_same_v<T, T>, "no implied reading for this type: name a reader");
}

}  // namespace tunsel::platform::json
