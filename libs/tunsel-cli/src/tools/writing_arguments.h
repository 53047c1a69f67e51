// Argument readers that the writing tools share beyond the frame's: a text chosen from a
// table of accepted texts, and a whole request given as an object or as its JSON text.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/tools/tool_table.h"

namespace tunsel::cli {

// A string that must be one of `choices` (exactly, with case): its value; absent or null gives
// none; another string "the argument `{name}` must be {expected}", another type "... must be a
// string".
std::expected<std::optional<std::string>, CliError> choice_argument(
    const platform::json::Json& arguments, std::string_view name,
    std::span<const TextChoice> choices, std::string_view expected);

// "request": an object as its compact JSON text, a string as the text itself; any other value
// "the argument `request` must be an object".
std::expected<std::optional<std::string>, CliError> request_text_argument(
    const platform::json::Json& arguments);

// A failure with no hint.
CliError tool_failure(std::string code, std::string message);

// The request text as a report gives it back: its JSON, or null when it does not read.
platform::json::Json reported_request(std::string_view request_text);

}  // namespace tunsel::cli
