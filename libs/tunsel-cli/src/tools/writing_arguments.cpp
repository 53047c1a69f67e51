/*
 * Turns tool arguments into checked text, and request text back into JSON for a report. The
 * readers keep three outcomes apart: an error, an empty optional for an absent argument, and a
 * value. What request_text_argument makes from an object is text that reported_request can parse
 * again.
 */
#include "tools/writing_arguments.h"

#include <utility>

#include "platform/json/writer.h"
#include "tunsel-cli/tools/argument_readers.h"

namespace tunsel::cli {

std::expected<std::optional<std::string>, CliError> choice_argument(
    const platform::json::Json& arguments, std::string_view name,
    std::span<const TextChoice> choices, std::string_view expected) {
  auto text = string_argument(arguments, name);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<std::string>{};
  // The first match wins, so a later entry with the same `given` is not reached.
  for (const TextChoice& choice : choices)
    if (**text == choice.given) return std::optional<std::string>(choice.value);
  return std::unexpected(invalid_argument_error(name, expected));
}

std::expected<std::optional<std::string>, CliError> request_text_argument(
    const platform::json::Json& arguments) {
  const platform::json::Json* request = argument_member(arguments, "request");
  if (request == nullptr) return std::optional<std::string>{};
  if (request->is_object())
    return std::optional<std::string>(platform::json::write_compact(*request));
  if (request->is_string()) return std::optional<std::string>(request->get<std::string>());
  return std::unexpected(invalid_argument_error("request", "an object"));
}

CliError tool_failure(std::string code, std::string message) {
  return CliError{std::move(code), std::move(message), std::nullopt};
}

platform::json::Json reported_request(std::string_view request_text) {
  // `false` turns parse exceptions off: bad text gives a discarded value, which becomes null
  // below.
  platform::json::Json request = platform::json::Json::parse(request_text, nullptr, false);
  if (request.is_discarded()) request = nullptr;
  return request;
}

}  // namespace tunsel::cli
