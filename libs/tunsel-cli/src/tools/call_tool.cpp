#include "tunsel-cli/tools/call_tool.h"

#include <array>

#include "mcp/mcp_messages.h"
#include "platform/json/request_reader.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_result.h"

namespace tunsel::cli {
namespace {

// Catalogue order. Matching is exact and case-sensitive.
constexpr std::array<const ToolTable*, 17> kTools{
    &pdf_info_tool,
    &ink_coverage_tool,
    &extract_text_tool,
    &preflight_tool,
    &check_transparency_tool,
    &text_to_curves_tool,
    &flatten_pdf_tool,
    &fix_line_widths_tool,
    &fix_transparency_tool,
    &add_bleed_tool,
    &impose_tool,
    &impose_stickers_tool,
    &add_grommets_tool,
    &find_cut_lines_tool,
    &render_separations_tool,
    &render_preview_tool,
    &inspect_point_tool,
};

const std::array<std::string_view, kTools.size()> kNames = [] {
  std::array<std::string_view, kTools.size()> names{};
  for (std::size_t i = 0; i < kTools.size(); ++i) names[i] = kTools[i]->name;
  return names;
}();

// The error record of a listed tool without a command.
Json unavailable_tool_result(std::string_view tool) {
  return tool_error_result(
      CliError{"unavailable", std::string(tool) + " is not available in this build"});
}

}  // namespace

std::span<const std::string_view> tool_names() { return kNames; }

std::span<const ToolTable* const> tool_tables() { return kTools; }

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
  static const Json kNoArguments = Json::object();
  const auto given = params.find("arguments");
  const Json& arguments = given != params.end() && given->is_object() ? *given : kNoArguments;
  for (const ToolTable* entry : kTools) {
    if (entry->name != tool) continue;
    if (entry->run == nullptr) return unavailable_tool_result(tool);
    auto read = read_tool_arguments(*entry, arguments);
    if (!read) return tool_error_result(read.error());
    return entry->run(*read);
  }
  return std::unexpected(mcp::McpCallError{-32602, "unknown tool: " + tool});
}

}  // namespace tunsel::cli
