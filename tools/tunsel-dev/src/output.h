// How the development driver answers: reports on standard output, errors as the error
// record on standard error with exit status 1.
#pragma once

#include <optional>
#include <string>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"

namespace tunsel::dev {

// Prints the pretty text of `value` and a line feed on standard output; returns 0.
int print_json(const platform::json::Json& value);

// Prints the error record on standard error; returns 1.
int fail_with(const cli::CliError& error);
// Prints an error record of another shape (the strict reader's) the same way; returns 1.
int fail_with_record(const platform::json::Json& record);

cli::CliError cli_error(std::string code, std::string message,
                        std::optional<std::string> hint = std::nullopt);
cli::CliError invalid_option(std::string message, std::optional<std::string> hint = std::nullopt);

}  // namespace tunsel::dev
