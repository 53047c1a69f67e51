#include "tunsel-cli/tools/tool_catalogue.h"

namespace tunsel::cli {

platform::json::Json build_tool_list() {
  Json tools = Json::array();
  for (const ToolTable* tool : tool_tables()) tools.push_back(tool_object(*tool));
  Json list = Json::object();
  list["tools"] = std::move(tools);
  return list;
}

}  // namespace tunsel::cli
