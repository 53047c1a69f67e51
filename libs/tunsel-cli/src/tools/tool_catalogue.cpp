/*
 * Holds the fixed table of tools and turns it into the JSON object sent to a client, so a tool's
 * place in the table is its place in the list.
 */
#include "tunsel-cli/tools/tool_catalogue.h"

#include <array>

namespace tunsel::cli {
namespace {

// The order a client sees.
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

}  // namespace

std::span<const ToolTable* const> tool_tables() { return kTools; }

platform::json::Json build_tool_list() {
  Json tools = Json::array();
  // The array's declared size must equal its entries: a larger one leaves null pointers,
  // dereferenced here.
  for (const ToolTable* tool : tool_tables()) tools.push_back(tool_object(*tool));
  Json list = Json::object();
  list["tools"] = std::move(tools);
  return list;
}

}  // namespace tunsel::cli
