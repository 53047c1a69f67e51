// The HTTP side of the MCP endpoint: the checks of a request's header, in the order that makes
// a refusal say the first thing wrong, and the fixed forms of the answers.
//
// Steps 1-4 (Host, Origin, Authorization, protocol version) look only at header fields; a
// refused request's body is never read. Field names match without regard to case; values
// are compared exactly, byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http.hpp>

#include "platform/json/json.h"

namespace tunsel::cli::mcp {

namespace http = boost::beast::http;
using platform::json::Json;

using McpRequestHeader = http::request_header<>;
using McpResponse = http::response<http::string_body>;

// What every request handler of one server reads; fixed at start.
struct McpServerState {
  std::string authorization;  // "Bearer " and the token
  std::uint16_t port = 0;     // the bound port
};

// The three protocol versions the server speaks, newest first.
bool is_supported_protocol_version(std::string_view version);

// Visible ASCII (0x20-0x7E) and horizontal tab only.
bool is_header_text(std::string_view value);

// Compares every byte once the lengths agree, so the time does not tell where a wrong value
// differs.
bool equal_in_constant_time(std::string_view a, std::string_view b);

// Where the head in `bytes` ends (after its empty line, CRLF or bare LF); none while the
// empty line has not arrived.
std::optional<std::size_t> head_end(std::string_view bytes);

// The values of the fields named `name` (without regard to case) in a raw request head, as
// received: from after the colon and the white space that follows it to the end of the line,
// trailing white space kept. The HTTP parser trims that white space, so a value compared
// byte for byte is taken from here.
std::vector<std::string_view> raw_field_values(std::string_view head, std::string_view name);

// Host, Origin, Authorization and protocol version: the refusal of the first that fails.
std::optional<McpResponse> check_mcp_request(const McpRequestHeader& header,
                                             const McpServerState& state);

// Everything `handle_mcp_post` decides before the body: check_mcp_request, then the method,
// the content type and the accepted types.
std::optional<McpResponse> check_mcp_header(const McpRequestHeader& header,
                                            const McpServerState& state);

// {"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":...,"data":{"code":...}}}.
McpResponse mcp_http_error(http::status status, std::string_view code, std::string_view message);

// Status 200, Content-Type application/json, the compact JSON of `value`.
McpResponse json_response(const Json& value);

// A response without a body (202, 405).
McpResponse empty_response(http::status status);

// Status 400 with the JSON-RPC error -32600 "Invalid MCP message.": a request head the HTTP
// parser cannot read (a control byte in a field, a repeated or negative Content-Length).
McpResponse invalid_head_response();

}  // namespace tunsel::cli::mcp
