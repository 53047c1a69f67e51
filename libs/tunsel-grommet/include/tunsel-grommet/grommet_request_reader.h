// The grommet request read from a JSON value tree (platform/json request_value.h), in its
// object shape (key by key, unknown keys skipped, a repeated key refused) or its array shape
// (the fields by position). Messages are those of platform/json request_error.h, without the
// place in the text: "missing field `edges`", "invalid type: null, expected f64", ...
#pragma once

#include <expected>

#include "platform/json/request_error.h"
#include "platform/json/request_value.h"
#include "tunsel-grommet/grommet_request.h"

namespace tunsel::grommet {

// Whether the request object named "scale", "quarterTurns" or "frame", whatever the value: the
// size match leaves the values the user set alone. A request that is no object names none.
struct GivenFlags {
  bool scale = false;
  bool quarter_turns = false;
  bool frame = false;
};

std::expected<GrommetRequest, platform::json::ReadError> grommet_request_from_value(
    const platform::json::RequestValue& value);
// {"width", "height"} (both required) or [width, height].
std::expected<SizeMm, platform::json::ReadError> size_mm_from_value(
    const platform::json::RequestValue& value);
GivenFlags given_flags(const platform::json::RequestValue& value);

}  // namespace tunsel::grommet
