// What the MCP server asks of the tool layer: the tool list and one tool call. The server
// knows no tool; the catalogue and the dispatch plug in here.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "platform/json/json.h"

namespace tunsel::cli::mcp {

using platform::json::Json;

// A JSON-RPC error of a tool call (a missing tool name, an unknown tool).
struct McpCallError {
  std::int64_t code = 0;
  std::string message;
};

struct McpToolProvider {
  // The array of tool objects answered to "tools/list"; built again for every request.
  std::function<Json()> list_tools;
  // Runs the call: `params` is the request's "params" object, or null when it had none. The
  // result is the MCP tool result ("content", "structuredContent", "isError"), also when the
  // tool itself failed. Runs on the server's tool worker, one call at a time in the process;
  // an exception out of it is answered as a failed tool.
  std::function<std::expected<Json, McpCallError>(const Json& params)> call_tool;
};

// Tunsel's own tools: the catalogue of build_tool_list and the dispatch of call_tool.
McpToolProvider tunsel_tool_provider();

}  // namespace tunsel::cli::mcp
