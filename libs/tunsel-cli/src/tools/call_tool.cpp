/*
 * Answers a tool call: finds the table whose name matches, reads the arguments by its rows and
 * runs its function. A malformed request or unknown name comes back as an McpCallError, while a
 * failure after the tool is found is a normal result that holds an error record.
 */
#include "tunsel-cli/tools/call_tool.h"

#include <vector>

#include "mcp/mcp_messages.h"
#include "platform/json/request_reader.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_result.h"

namespace tunsel::cli {
namespace {

// The error record of a listed tool without a command.
Json unavailable_tool_result(std::string_view tool) {
  return tool_error_result(
      CliError{"unavailable", std::string(tool) + " is not available in this build"});
}

}  // namespace

std::span<const std::string_view> tool_names() {
  // Built once, on the first call; being static, it outlives the returned span.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> listed;
    for (const ToolTable* tool : tool_tables()) listed.push_back(tool->name);
    return listed;
  }();
  return names;
}

std::expected<Json, std::string> parse_tool_json(std::string_view text) {
  auto parsed = platform::json::parse_request(text);
  if (!parsed) return std::unexpected(parsed.error().text());
  return mcp::json_from_request_value(*parsed);
}

std::expected<Json, mcp::McpCallError> call_tool(const Json& params) {
  if (!params.is_object())
    return std::unexpected(mcp::McpCallError{-32602, "tools/call needs a tool name"});
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string()) {
    return std::unexpected(mcp::McpCallError{-32602, "tools/call needs a tool name"});
  }
  const std::string& tool = name->get_ref<const std::string&>();
  // Static, so `arguments` can refer to it without a copy. Missing or non-object arguments count
  // as {}, which leaves it to the tool's rows to report what is required.
  static const Json kNoArguments = Json::object();
  const auto given = params.find("arguments");
  const Json& arguments = given != params.end() && given->is_object() ? *given : kNoArguments;
  // Matching is exact and case-sensitive.
  for (const ToolTable* entry : tool_tables()) {
    if (entry->name != tool) continue;
    if (entry->run == nullptr) return unavailable_tool_result(tool);
    auto read = read_tool_arguments(*entry, arguments);
    if (!read) return tool_error_result(read.error());
    return entry->run(*read);
  }
  return std::unexpected(mcp::McpCallError{-32602, "unknown tool: " + tool});
}

}  // namespace tunsel::cli
