// The tool catalogue: the 17 tools a client may call, each with its title, description, the
// JSON Schema of its arguments and its behaviour hints. A constant built by code; it reads no
// setting, file or document and gives the same bytes at every call.
#pragma once

#include "platform/json/json.h"

namespace tunsel::cli {

// The "tools/list" result: {"tools": [17 tool objects]} in the catalogue's fixed order. Keys
// keep insertion order, which is the order clients see. Cannot fail; safe on any thread.
platform::json::Json build_tool_list();

}  // namespace tunsel::cli
