// The JSON value tree used everywhere: objects keep their keys in insertion order.
#pragma once

#include <nlohmann/json.hpp>

namespace tunsel::platform::json {

using Json = nlohmann::ordered_json;

}  // namespace tunsel::platform::json
