// The table of each tool, defined beside its command: the rows of its arguments in the order
// the tool reads them and the run that takes their values. A tool whose command is not built
// has a table without a run and answers "unavailable".
#pragma once

#include <span>
#include <string_view>

#include "platform/json/json.h"
#include "tunsel-cli/tools/tool_table.h"

namespace tunsel::cli {

extern const ToolTable pdf_info_tool;
extern const ToolTable ink_coverage_tool;
extern const ToolTable extract_text_tool;
extern const ToolTable preflight_tool;
extern const ToolTable check_transparency_tool;
extern const ToolTable text_to_curves_tool;
extern const ToolTable flatten_pdf_tool;
extern const ToolTable fix_line_widths_tool;
extern const ToolTable fix_transparency_tool;
extern const ToolTable add_bleed_tool;
extern const ToolTable impose_tool;
extern const ToolTable impose_stickers_tool;
extern const ToolTable add_grommets_tool;
extern const ToolTable find_cut_lines_tool;
extern const ToolTable render_separations_tool;
extern const ToolTable render_preview_tool;
extern const ToolTable inspect_point_tool;

// The 17 tables in catalogue order.
std::span<const ToolTable* const> tool_tables();

// The error record of a listed tool without a command: "unavailable", "{tool} is not
// available in this build".
Json unavailable_tool_result(std::string_view tool);

}  // namespace tunsel::cli
