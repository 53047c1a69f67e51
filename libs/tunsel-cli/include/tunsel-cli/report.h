// Report head, the error record of the tool commands, and report text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace tunsel::cli {

using platform::json::Json;

inline constexpr std::string_view kTunselVersion = "0.1.0";

// The first two keys of every report.
struct ReportHead {
  std::string schema;  // e.g. "tunsel.coverage/1"
  std::string tunsel_version = std::string(kTunselVersion);

  static ReportHead of(std::string_view schema) { return ReportHead{std::string(schema)}; }
};

// A failure answered to a caller: a kebab-case code, one English sentence, an optional hint.
struct CliError {
  std::string code;
  std::string message;
  std::optional<std::string> hint;
};

// A new key-ordered object holding exactly "schema" and "tunsel_version".
Json serialize_report_head(const ReportHead& head);

// {code, message, hint when present}.
Json serialize_cli_error(const CliError& error);

// {"schema": "tunsel.error/1", "tunsel_version": "0.1.0", "error": {...}}.
Json error_report(const CliError& error);

// The pretty text of a report followed by one line feed, as written to a file or a terminal.
std::string report_file_text(const Json& report);

}  // namespace tunsel::cli
