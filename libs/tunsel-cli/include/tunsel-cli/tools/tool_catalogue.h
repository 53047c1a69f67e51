// The tool catalogue: the 17 tools a client may call, each one table (tool_table.h) defined
// beside its command. A tool whose command is not built has a table without a run and answers
// "unavailable". The catalogue is a constant: it reads no setting, file or document and gives
// the same bytes at every call.
#pragma once

#include <span>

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

// The 17 tables in catalogue order, the order clients see.
std::span<const ToolTable* const> tool_tables();

// The "tools/list" result: {"tools": [17 tool objects]} in the catalogue's order. Keys keep
// insertion order, which is the order clients see. Cannot fail; safe on any thread.
platform::json::Json build_tool_list();

}  // namespace tunsel::cli
