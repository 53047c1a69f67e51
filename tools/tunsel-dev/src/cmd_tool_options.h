// The options of `tunsel-dev tool NAME --ARG VALUE ...`, taken from the tool's table: each
// argument of the tool is the option of its name with dashes for underscores.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/tools/tool_table.h"

namespace tunsel::dev {

// The arguments object the options stand for. A text argument takes VALUE as it stands; any
// other takes it as JSON (a number, true, an array, an object), and VALUE that is not JSON as
// a string, which the tool's reader then refuses with its own message. A switch alone is
// true; `--ARG=VALUE` gives any argument its value in one word. A later option wins.
std::expected<platform::json::Json, cli::CliError> tool_option_arguments(
    const cli::ToolTable& tool, std::span<const std::string> options);

}  // namespace tunsel::dev
