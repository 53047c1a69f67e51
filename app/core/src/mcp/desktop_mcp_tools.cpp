#include "tunsel-app/mcp/desktop_mcp_tools.h"

#include "mcp_stand_in_tools.h"

namespace tunsel::app {

// The desktop serves what the driver's `mcp-serve` serves, until the tool catalogue's
// provider takes this place.
cli::mcp::McpToolProvider desktop_mcp_tools() { return dev::mcp_stand_in_tools(); }

}  // namespace tunsel::app
