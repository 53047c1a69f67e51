#include "tunsel-cli/tools/tool_catalogue.h"

namespace tunsel::cli {

platform::json::Json build_tool_list() {
  platform::json::Json list = platform::json::Json::object();
  list["tools"] = platform::json::Json::array();
  return list;
}

}  // namespace tunsel::cli
