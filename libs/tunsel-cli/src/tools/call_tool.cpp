#include "tunsel-cli/tools/call_tool.h"

#include <array>

#include "mcp/mcp_messages.h"
#include "platform/json/request_reader.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel-cli/tools/tool_result.h"

namespace tunsel::cli {
namespace {

struct ToolEntry {
  std::string_view name;
  ToolArm arm;  // null: the tool is listed but its command is not in this build
};

// Catalogue order. Matching is exact and case-sensitive.
constexpr std::array<ToolEntry, 17> kTools{{
    {"pdf_info", pdf_info_arm},
    {"ink_coverage", ink_coverage_arm},
    {"extract_text", extract_text_arm},
    {"preflight", preflight_arm},
    {"check_transparency", check_transparency_arm},
    {"text_to_curves", text_to_curves_arm},
    {"flatten_pdf", flatten_pdf_arm},
    {"fix_line_widths", fix_line_widths_arm},
    {"fix_transparency", fix_transparency_arm},
    {"add_bleed", add_bleed_arm},
    {"impose", impose_arm},
    {"impose_stickers", nullptr},
    {"add_grommets", add_grommets_arm},
    {"find_cut_lines", nullptr},
    {"render_separations", render_separations_arm},
    {"render_preview", render_preview_arm},
    {"inspect_point", inspect_point_arm},
}};

constexpr std::array<std::string_view, kTools.size()> kNames = [] {
  std::array<std::string_view, kTools.size()> names{};
  for (std::size_t i = 0; i < kTools.size(); ++i) names[i] = kTools[i].name;
  return names;
}();

}  // namespace

std::span<const std::string_view> tool_names() { return kNames; }

std::expected<Json, std::string> parse_tool_json(std::string_view text) {
  auto parsed = platform::json::parse_request(text);
  if (!parsed) return std::unexpected(parsed.error().text());
  return mcp::json_from_request_value(*parsed);
}

Json unavailable_tool_result(std::string_view tool) {
  return tool_error_result(
      CliError{"unavailable", std::string(tool) + " is not available in this build"});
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
  for (const ToolEntry& entry : kTools) {
    if (entry.name != tool) continue;
    return entry.arm != nullptr ? entry.arm(arguments) : unavailable_tool_result(tool);
  }
  return std::unexpected(mcp::McpCallError{-32602, "unknown tool: " + tool});
}

}  // namespace tunsel::cli
