// The dispatch of "tools/call": the tool named in the parameters runs its arm, which reads
// its arguments and calls its command. Only a missing tool name and an unknown tool are
// JSON-RPC errors (-32602); every other failure is a tool result with "isError" true.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "tunsel-cli/mcp/tool_provider.h"

namespace tunsel::cli {

using platform::json::Json;

// `params`: the request's "params" value (null when absent). Arguments that are not an
// object count as {}.
std::expected<Json, mcp::McpCallError> call_tool(const Json& params);

// One JSON value read by the strict reader, numbers kept in their three forms; the reader's
// message when the text is not JSON.
std::expected<Json, std::string> parse_tool_json(std::string_view text);

// The 17 tool names in catalogue order.
std::span<const std::string_view> tool_names();

}  // namespace tunsel::cli
