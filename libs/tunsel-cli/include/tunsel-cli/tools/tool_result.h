// The MCP tool result of a tool call: {"content": [{"type": "text", "text": pretty JSON}],
// "structuredContent": the record, "isError": flag}, and the error record of a CliError.
#pragma once

#include <expected>
#include <string>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"

namespace tunsel::cli {

using platform::json::Json;

// Wraps a report value; a report that could not be turned into a value (the serializer's
// error text) becomes {"error": {"code": "failed", "message": text}} with the same flag.
Json tool_result(std::expected<Json, std::string> value, bool is_error);

// The "tunsel.error/1" record of `error`, wrapped with "isError" true.
Json tool_error_result(const CliError& error);

// Puts `item` at the front of the result's "content" array, before the text item.
void prepend_content_item(Json& result, Json item);

}  // namespace tunsel::cli
