/*
 * Builds the JSON pieces that reports share: the head with schema and version, the error object,
 * and the file text, which ends in a newline.
 */
#include "tunsel-cli/report.h"

#include "platform/json/writer.h"

namespace tunsel::cli {

Json serialize_report_head(const ReportHead& head) {
  Json out = Json::object();
  out["schema"] = head.schema;
  out["tunsel_version"] = head.tunsel_version;
  return out;
}

Json serialize_cli_error(const CliError& error) {
  Json out = Json::object();
  out["code"] = error.code;
  out["message"] = error.message;
  // Without a hint the key is left out, not written as null.
  if (error.hint) out["hint"] = *error.hint;
  return out;
}

Json error_report(const CliError& error) {
  Json out = serialize_report_head(ReportHead::of("tunsel.error/1"));
  out["error"] = serialize_cli_error(error);
  return out;
}

std::string report_file_text(const Json& report) {
  return platform::json::write_pretty(report) + "\n";
}

}  // namespace tunsel::cli
