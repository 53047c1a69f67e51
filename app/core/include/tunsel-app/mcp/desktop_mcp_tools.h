// The tools the desktop's local MCP server offers: the one place that chooses them.
#pragma once

#include "tunsel-cli/mcp/tool_provider.h"

namespace tunsel::app {

cli::mcp::McpToolProvider desktop_mcp_tools();

}  // namespace tunsel::app
