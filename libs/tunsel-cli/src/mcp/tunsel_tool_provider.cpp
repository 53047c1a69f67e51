/*
 * Fills a provider with two callbacks that capture nothing: one builds the tool list anew per
 * call, the other forwards to cli::call_tool.
 */
#include <utility>

#include "tunsel-cli/mcp/tool_provider.h"
#include "tunsel-cli/tools/call_tool.h"
#include "tunsel-cli/tools/tool_catalogue.h"

namespace tunsel::cli::mcp {

McpToolProvider tunsel_tool_provider() {
  McpToolProvider provider;
  provider.list_tools = [] {
    Json list = build_tool_list();
    return std::move(list["tools"]);
  };
  provider.call_tool = [](const Json& params) { return cli::call_tool(params); };
  return provider;
}

}  // namespace tunsel::cli::mcp
