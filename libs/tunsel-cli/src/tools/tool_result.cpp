/*
 * Wraps a command's JSON record, or its error, in the result object a client receives, carrying
 * the record both as readable text and as structured content.
 */
#include "tunsel-cli/tools/tool_result.h"

#include "platform/json/writer.h"

namespace tunsel::cli {

Json tool_result(std::expected<Json, std::string> value, bool is_error) {
  Json record;
  if (value) {
    record = std::move(*value);
  } else {
    Json error = Json::object();
    error["code"] = "failed";
    error["message"] = value.error();
    record = Json::object();
    record["error"] = std::move(error);
  }
  Json text_item = Json::object();
  text_item["type"] = "text";
  // Must be written before the record is moved into structuredContent below, or the text would
  // show a moved-from value.
  text_item["text"] = platform::json::write_pretty(record);
  Json result = Json::object();
  result["content"] = Json::array({std::move(text_item)});
  result["structuredContent"] = std::move(record);
  result["isError"] = is_error;
  return result;
}

Json tool_error_result(const CliError& error) { return tool_result(error_report(error), true); }

void prepend_content_item(Json& result, Json item) {
  Json& content = result["content"];
  content.insert(content.begin(), std::move(item));
}

}  // namespace tunsel::cli
