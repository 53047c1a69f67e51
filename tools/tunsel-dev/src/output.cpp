/*
 * Writes reports to standard output and error records to standard error, both as text from
 * `report_file_text`, and returns the exit status that a command can pass straight on, 0 or 1.
 */
#include "output.h"

#include <cstdio>

namespace tunsel::dev {

int print_json(const platform::json::Json& value) {
  const std::string text = cli::report_file_text(value);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int fail_with(const cli::CliError& error) { return fail_with_record(cli::error_report(error)); }

int fail_with_record(const platform::json::Json& record) {
  const std::string text = cli::report_file_text(record);
  std::fwrite(text.data(), 1, text.size(), stderr);
  return 1;
}

cli::CliError cli_error(std::string code, std::string message, std::optional<std::string> hint) {
  return cli::CliError{std::move(code), std::move(message), std::move(hint)};
}

// Fixes the code, so that bad arguments are reported alike in different commands.
cli::CliError invalid_option(std::string message, std::optional<std::string> hint) {
  return cli_error("invalid-option", std::move(message), std::move(hint));
}

}  // namespace tunsel::dev
