/*
 * Turns one request body into its HTTP answer. decide_mcp_body parses the body, rebuilds the
 * reader's tree as Json, checks the message's shape and then chooses by whether "method" and "id"
 * are there. A "tools/call" with an id is handed back unanswered; the session gives it to
 * handle_mcp_message later on the tool pool, which keeps the tool off the server thread. Bodies
 * that fail parsing or the shape check get status 400, while errors about a method or a tool
 * travel in a 200 response.
 */
#include "mcp_messages.h"

#include <fmt/format.h>

#include "platform/json/request_reader.h"
#include "tunsel-cli/report.h"

namespace tunsel::cli::mcp {
namespace {

using platform::json::RequestValue;
using platform::json::ValueKind;

// The id is null because none can be read from text that does not parse. json_response sets status
// 200, so the status is replaced afterwards.
McpResponse invalid_json() {
  McpResponse response = json_response(jsonrpc_error(nullptr, -32700, "Invalid JSON."));
  response.result(http::status::bad_request);
  return response;
}

McpResponse invalid_message() {
  McpResponse response = json_response(jsonrpc_error(nullptr, -32600, "Invalid MCP message."));
  response.result(http::status::bad_request);
  return response;
}

// Settles what later steps rely on, above all that a "method", if present, is a string. An id of
// null counts as present, so a "ping" with "id":null is a request and gets an answer. Without a
// method, a message with both result and error fails, since true != true is false, and so does one
// with neither.
bool is_valid_message(const Json& message) {
  if (!message.is_object()) return false;
  const auto jsonrpc = message.find("jsonrpc");
  if (jsonrpc == message.end() || !jsonrpc->is_string() || *jsonrpc != "2.0") return false;
  const auto id = message.find("id");
  const bool has_id = id != message.end();
  if (has_id && !id->is_null() && !id->is_number() && !id->is_string()) return false;
  const auto params = message.find("params");
  if (params != message.end() && !params->is_object()) return false;
  const auto method = message.find("method");
  if (method != message.end()) return method->is_string();
  // A client response: an id and exactly one of result and error.
  return has_id && message.contains("result") != message.contains("error");
}

Json initialize_result(const Json& params) {
  Json tools = Json::object();
  tools["tools"] = Json::object();
  Json server = Json::object();
  server["name"] = "tunsel";
  server["title"] = "Tunsel";
  server["version"] = kTunselVersion;
  Json result = Json::object();
  result["protocolVersion"] = negotiate_protocol_version(params);
  result["capabilities"] = std::move(tools);
  result["serverInfo"] = std::move(server);
  result["instructions"] = kMcpInstructions;
  return result;
}

}  // namespace

Json jsonrpc_error(const Json& id, std::int64_t code, std::string_view message) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = message;
  Json out = Json::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out["error"] = std::move(error);
  return out;
}

// On a match the returned view points into `params`, so it must not be used after `params` is
// gone.
std::string_view negotiate_protocol_version(const Json& params) {
  if (params.is_object()) {
    const auto asked = params.find("protocolVersion");
    if (asked != params.end() && asked->is_string() &&
        is_supported_protocol_version(asked->get_ref<const std::string&>()))
      return asked->get_ref<const std::string&>();
  }
  return "2025-06-18";
}

Json json_from_request_value(const RequestValue& value) {
  switch (value.kind()) {
    case ValueKind::Boolean: return value.boolean();
    case ValueKind::UnsignedInteger: return value.unsigned_integer();
    case ValueKind::NegativeInteger: return value.negative_integer();
    case ValueKind::Floating: return value.number();
    case ValueKind::String: return value.string();
    case ValueKind::Array: {
      Json out = Json::array();
      for (const RequestValue& element : value.elements())
        out.push_back(json_from_request_value(element));
      return out;
    }
    case ValueKind::Object: {
      Json out = Json::object();
      for (const auto& member : value.members())
        out[member.key] = json_from_request_value(member.value);
      return out;
    }
    case ValueKind::Null:
    case ValueKind::Incomplete: break;
  }
  // Null and a value the reader left incomplete both become JSON null.
  return nullptr;
}

std::optional<Json> handle_mcp_message(const Json& message, const McpToolProvider& tools) {
  const auto method_member = message.find("method");
  const auto id_member = message.find("id");
  if (method_member == message.end() || !method_member->is_string() || id_member == message.end())
    return std::nullopt;
  const std::string& method = method_member->get_ref<const std::string&>();
  // The id goes back with its type unchanged: 7 stays a number and "7" a string.
  const Json& id = *id_member;
  const auto params_member = message.find("params");
  const Json params = params_member == message.end() ? Json(nullptr) : *params_member;

  Json result;
  if (method == "ping") {
    result = Json::object();
  } else if (method == "initialize") {
    result = initialize_result(params);
  } else if (method == "tools/list") {
    result = Json::object();
    // A provider without list_tools gives an empty list, whereas one without call_tool is answered
    // like an unknown method.
    result["tools"] = tools.list_tools ? tools.list_tools() : Json::array();
  } else if (method == "tools/call") {
    if (!tools.call_tool) return jsonrpc_error(id, -32601, "method not found: tools/call");
    auto called = tools.call_tool(params);
    // A failure the tool reports becomes a JSON-RPC error with the tool's own code. An exception
    // is not caught here; the session turns it into a 500.
    if (!called) return jsonrpc_error(id, called.error().code, called.error().message);
    result = std::move(*called);
  } else {
    return jsonrpc_error(id, -32601, fmt::format("method not found: {}", method));
  }
  Json out = Json::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out["result"] = std::move(result);
  return out;
}

McpBodyDecision decide_mcp_body(std::string_view body, const McpToolProvider& tools) {
  auto parsed = platform::json::parse_request(body);
  if (!parsed) return {invalid_json(), std::nullopt};
  Json message = json_from_request_value(*parsed);
  if (!is_valid_message(message)) return {invalid_message(), std::nullopt};
  // Client responses and notifications need no answer, whatever their method.
  if (!message.contains("method") || !message.contains("id"))
    return {empty_response(http::status::accepted), std::nullopt};
  // A "tools/call" without an id has already been given its 202, so its tool is not run. The
  // response here is a blank placeholder, so the caller must look at tool_call first.
  if (message["method"] == "tools/call") return {McpResponse{}, std::move(message)};
  // The optional holds a value here: the shape check made the method a string, and the test above
  // made sure of the id.
  return {json_response(*handle_mcp_message(message, tools)), std::nullopt};
}

}  // namespace tunsel::cli::mcp
