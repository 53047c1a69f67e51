// The JSON-RPC layer of the MCP endpoint: one message per request body, its shape checked,
// and the answers of "initialize", "ping", "tools/list" and "tools/call". Nothing is kept
// between requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "mcp_http.h"
#include "platform/json/request_value.h"
#include "tunsel-cli/mcp/tool_provider.h"

namespace tunsel::cli::mcp {

inline constexpr std::string_view kMcpInstructions =
    "Tunsel checks PDF files for print. It renders pages into ink separations (CMYK plus "
    "spot colors, with overprint), measures ink coverage, and finds and fixes "
    "transparency that some RIPs print with color changes. Paths are file paths on the "
    "machine that runs the server. Start with pdf_info for an overview, then preflight "
    "before you send a file to print. Use check_transparency for RIP details. "
    "fix_transparency writes a new file and never changes the input. render_preview with "
    "view total-ink or warnings shows where ink is too heavy and where overprint, white "
    "overprint or rich black are; inspect_point lists the objects at a point. Reports "
    "have a `schema` field; findings and errors have stable `code` fields.";

// What the body step decided. A "tools/call" request with an id is handed back as
// `tool_call` for the tool-call path; everything else is answered by `response`.
struct McpBodyDecision {
  McpResponse response;
  std::optional<Json> tool_call;
};

// Parses the body as one JSON value with the strict reader (its limits answer -32700),
// checks the shape (-32600), answers client responses and notifications with 202, and
// every method but "tools/call" at once.
McpBodyDecision decide_mcp_body(std::string_view body, const McpToolProvider& tools);

// The response object of a request (a message with a string "method" and an "id"); none for
// anything else. Runs "tools/call" through `tools.call_tool`.
std::optional<Json> handle_mcp_message(const Json& message, const McpToolProvider& tools);

// {"jsonrpc":"2.0","id":id,"error":{"code":code,"message":message}}.
Json jsonrpc_error(const Json& id, std::int64_t code, std::string_view message);

// The version "initialize" answers for its params: the one asked for when the server speaks
// it, else the newest.
std::string_view negotiate_protocol_version(const Json& params);

// The strict reader's tree as a JSON value: members in text order (a repeated key keeps its
// first place and its last value), integers as integers, other numbers as doubles.
Json json_from_request_value(const platform::json::RequestValue& value);

}  // namespace tunsel::cli::mcp
