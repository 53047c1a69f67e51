// The arm of each tool: reads the tool's arguments in its own order, runs its command and
// returns the tool result (an error record for a refused argument or a failed command). The
// dispatch table in call_tool.cpp holds one entry per tool pointing at its arm; a tool whose
// command is not built has no arm there and answers "unavailable".
#pragma once

#include <string_view>

#include "platform/json/json.h"

namespace tunsel::cli {

using platform::json::Json;

using ToolArm = Json (*)(const Json& arguments);

Json pdf_info_arm(const Json& arguments);
Json ink_coverage_arm(const Json& arguments);
Json extract_text_arm(const Json& arguments);
Json preflight_arm(const Json& arguments);
Json render_separations_arm(const Json& arguments);
Json render_preview_arm(const Json& arguments);
Json inspect_point_arm(const Json& arguments);
Json check_transparency_arm(const Json& arguments);
Json fix_transparency_arm(const Json& arguments);
Json text_to_curves_arm(const Json& arguments);
Json flatten_pdf_arm(const Json& arguments);
Json fix_line_widths_arm(const Json& arguments);
Json add_bleed_arm(const Json& arguments);
Json impose_arm(const Json& arguments);
Json add_grommets_arm(const Json& arguments);

// The error record of a listed tool without a command: "unavailable", "{tool} is not
// available in this build".
Json unavailable_tool_result(std::string_view tool);

}  // namespace tunsel::cli
