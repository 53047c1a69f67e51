// The tools that `mcp-serve` offers until the tool catalogue exists: pdf_info (the page count
// and page boxes of a file), wait (holds the tool worker for a while, to watch the one-call-
// at-a-time rule and a stop during a call) and fail (throws, as a crashing tool would).
#pragma once

#include "tunsel-cli/mcp/tool_provider.h"

namespace tunsel::dev {

cli::mcp::McpToolProvider mcp_stand_in_tools();

}  // namespace tunsel::dev
