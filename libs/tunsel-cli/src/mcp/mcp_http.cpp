/*
 * Decides from an HTTP header alone whether a local MCP request may go on, and builds the JSON-RPC
 * and empty responses for the refusals. The header check first runs the request check (host,
 * origin, authorization, protocol version) and then looks at method, content type and accepted
 * types; the first failure becomes the response, and an empty optional means the request passed.
 * Refusals with a body go through one JSON response builder, which starts at status 200, so the
 * error builders set their own status afterwards. Two further functions work on raw header bytes,
 * finding where a head ends and listing a field's values. Nothing here keeps state between calls.
 */
#include "mcp_http.h"

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "platform/json/writer.h"

namespace tunsel::cli::mcp {
namespace {

// Borrows the header's bytes without copying, so the result must not outlive the header.
std::string_view view(boost::beast::string_view value) { return {value.data(), value.size()}; }

std::string_view trim_ows(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Without a semicolon, find gives npos and substr keeps the whole item: "application/json;
// charset=utf-8" and "application/json" both give "application/json".
std::string_view before_parameters(std::string_view item) {
  return trim_ows(item.substr(0, item.find(';')));
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast is needed because std::tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

McpResponse unauthorized() {
  McpResponse response = mcp_http_error(http::status::unauthorized, "unauthorized",
                                        "A valid MCP access token is required.");
  // HTTP requires a 401 response to name the authentication scheme it expects.
  response.set(http::field::www_authenticate, "Bearer");
  return response;
}

bool content_type_is_json(const McpRequestHeader& header) {
  const auto field = header.find(http::field::content_type);
  if (field == header.end()) return false;
  const std::string_view value = view(field->value());
  return is_header_text(value) &&
         equals_ignoring_ascii_case(before_parameters(value), "application/json");
}

// Accept may be repeated and each field may hold a comma-separated list, so one matching entry
// anywhere is enough. A field with bytes outside header text is skipped, not refused, and a
// request without Accept gives false.
bool accepts_json(const McpRequestHeader& header) {
  const auto [first, last] = header.equal_range(http::field::accept);
  for (auto field = first; field != last; ++field) {
    std::string_view value = view(field->value());
    if (!is_header_text(value)) continue;
    while (true) {
      const std::size_t comma = value.find(',');
      const std::string_view type = before_parameters(value.substr(0, comma));
      if (type == "*/*" || type == "application/*" || type == "application/json") return true;
      if (comma == std::string_view::npos) break;
      // After a trailing comma the rest is empty; it matches no type and has no comma, so the loop
      // still ends.
      value.remove_prefix(comma + 1);
    }
  }
  return false;
}

}  // namespace

bool is_supported_protocol_version(std::string_view version) {
  return version == "2025-06-18" || version == "2025-03-26" || version == "2024-11-05";
}

// Accepts tab and the bytes 0x20 to 0x7E; an empty value passes.
bool is_header_text(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from turning the loop into one that stops early, so the time for
  // equal lengths does not depend on where the first difference lies.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::optional<McpResponse> check_mcp_request(const McpRequestHeader& header,
                                             const McpServerState& state) {
  const std::array<std::string, 2> hosts = {fmt::format("127.0.0.1:{}", state.port),
                                            fmt::format("localhost:{}", state.port)};
  const auto is_host = [&](std::string_view value) {
    return is_header_text(value) && (value == hosts[0] || value == hosts[1]);
  };

  const auto [host_first, host_last] = header.equal_range(http::field::host);
  // Exactly one Host field is required; the count is tested first, so the iterator is dereferenced
  // only when it points at a field.
  if (std::distance(host_first, host_last) != 1 || !is_host(view(host_first->value())))
    return mcp_http_error(http::status::forbidden, "invalid-host", "Use the local MCP address.");

  const auto [origin_first, origin_last] = header.equal_range(http::field::origin);
  // A request without Origin passes, but every Origin present must match.
  for (auto origin = origin_first; origin != origin_last; ++origin) {
    const std::string_view value = view(origin->value());
    if (!value.starts_with("http://") || !is_host(value.substr(7)))
      return mcp_http_error(http::status::forbidden, "forbidden-origin",
                            "This origin is not allowed.");
  }

  const auto [auth_first, auth_last] = header.equal_range(http::field::authorization);
  // The whole field value is compared, scheme included, so state.authorization must hold the
  // complete expected text.
  if (std::distance(auth_first, auth_last) != 1 ||
      !equal_in_constant_time(view(auth_first->value()), state.authorization))
    return unauthorized();

  const auto version = header.find("mcp-protocol-version");
  // The version field is optional; only a value that is present can be refused.
  if (version != header.end()) {
    const std::string_view value = view(version->value());
    if (!is_header_text(value) || value.size() != 10 || !is_supported_protocol_version(value))
      return mcp_http_error(http::status::bad_request, "unsupported-protocol",
                            "Unsupported MCP protocol version.");
  }
  return std::nullopt;
}

std::optional<McpResponse> check_mcp_header(const McpRequestHeader& header,
                                            const McpServerState& state) {
  // Runs before the method test, so a GET without valid authorization gets 401, not 405.
  if (auto refused = check_mcp_request(header, state)) return refused;
  if (header.method() != http::verb::post) {
    McpResponse response = empty_response(http::status::method_not_allowed);
    response.set(http::field::allow, "POST");
    return response;
  }
  if (!content_type_is_json(header))
    return mcp_http_error(http::status::unsupported_media_type, "invalid-content-type",
                          "Use application/json.");
  if (!accepts_json(header))
    return mcp_http_error(http::status::not_acceptable, "invalid-accept",
                          "Accept application/json and text/event-stream.");
  return std::nullopt;
}

McpResponse mcp_http_error(http::status status, std::string_view code, std::string_view message) {
  Json data = Json::object();
  data["code"] = code;
  Json error = Json::object();
  error["code"] = -32000;
  error["message"] = message;
  error["data"] = std::move(data);
  Json body = Json::object();
  body["jsonrpc"] = "2.0";
  // The id is null because the refusal is decided without reading a request id from a body.
  body["id"] = nullptr;
  body["error"] = std::move(error);
  McpResponse response = json_response(body);
  response.result(status);
  return response;
}

McpResponse json_response(const Json& value) {
  McpResponse response{http::status::ok, 11};
  response.set(http::field::content_type, "application/json");
  response.body() = platform::json::write_compact(value);
  return response;
}

McpResponse empty_response(http::status status) {
  McpResponse response{status, 11};
  return response;
}

McpResponse invalid_head_response() {
  Json error = Json::object();
  error["code"] = -32600;
  error["message"] = "Invalid MCP message.";
  Json body = Json::object();
  body["jsonrpc"] = "2.0";
  body["id"] = nullptr;
  body["error"] = std::move(error);
  McpResponse response = json_response(body);
  response.result(http::status::bad_request);
  return response;
}

// Returns the offset just past the blank line, or nothing while the head is incomplete. "GET /
// HTTP/1.1\r\n\r\n" has "\n\r\n" at 15, so the result is 18. Bare line feeds count too, and the
// earlier of the two endings wins.
std::optional<std::size_t> head_end(std::string_view bytes) {
  std::optional<std::size_t> end;
  if (const auto crlf = bytes.find("\n\r\n"); crlf != std::string_view::npos) end = crlf + 3;
  if (const auto lf = bytes.find("\n\n"); lf != std::string_view::npos && (!end || lf + 2 < *end))
    end = lf + 2;
  return end;
}

// Keeps duplicates in order of appearance, and the values are views into `head`. The name must
// reach right up to the colon, so "Host : a" does not match "Host"; trailing blanks of a value
// stay.
std::vector<std::string_view> raw_field_values(std::string_view head, std::string_view name) {
  std::vector<std::string_view> values;
  std::size_t start = head.find('\n');  // past the request line
  while (start != std::string_view::npos && start + 1 < head.size()) {
    const std::size_t begin = start + 1;
    const std::size_t end = head.find('\n', begin);
    std::string_view line = head.substr(begin, end == std::string_view::npos ? end : end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        equals_ignoring_ascii_case(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      values.push_back(value);
    }
    // On the last line `end` is npos, which stops the loop.
    start = end;
  }
  return values;
}

}  // namespace tunsel::cli::mcp
