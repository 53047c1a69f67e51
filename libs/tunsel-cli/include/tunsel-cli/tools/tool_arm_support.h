// What the tool arms share to turn a command's outcome into a tool result.
#pragma once

#include <expected>
#include <utility>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/tools/tool_result.h"

namespace tunsel::cli {

// The report through its serializer with "isError" false, or the error record.
template <class Report, class Serialize>
platform::json::Json command_tool_result(const std::expected<Report, CliError>& outcome,
                                         Serialize&& serialize) {
  if (!outcome) return tool_error_result(outcome.error());
  return tool_result(std::forward<Serialize>(serialize)(*outcome), false);
}

}  // namespace tunsel::cli
