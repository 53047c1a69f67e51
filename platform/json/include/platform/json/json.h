// The JSON value tree used everywhere: objects keep their keys in insertion order.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace tunsel::platform::json {

using Json = nlohmann::ordered_json;

// An optional member as its value, or null when it holds none.
template <class T>
Json value_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace tunsel::platform::json
