// Small helpers shared by the imposition and sticker request readers on top of the strict
// request reader's typed reading.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <string_view>
#include <utility>

#include "platform/json/request_fields.h"
#include "platform/json/request_value.h"

namespace tunsel::pdf::impose::request_reading {

using platform::json::ReadError;
using platform::json::RequestValue;

// Stores a read value in its field, or passes the error on.
template <class Field, class Result>
std::expected<void, ReadError> store(Field& field, Result&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  field = std::move(*result);
  return {};
}

// The record read by `platform::json::read_record` into `record`, or the reader's error.
template <class Record>
std::expected<Record, ReadError> finish(std::expected<platform::json::PresentFields, ReadError> read,
                                        Record& record) {
  if (!read) return std::unexpected(std::move(read.error()));
  return std::move(record);
}

// An enumeration whose request texts are `names`, in the enumeration's declaration order.
template <class Enum, std::size_t N>
std::expected<Enum, ReadError> read_enum(const RequestValue& value,
                                         const std::array<std::string_view, N>& names) {
  auto index = platform::json::read_variant(value, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<Enum>(*index);
}

}  // namespace tunsel::pdf::impose::request_reading
