/*
 * Turns command-line words into the JSON arguments object of one tool call, guided by the tool's
 * own argument table. Each option is cut at its first equals sign, matched against the dashed
 * names of the rows, and stored under the row's original name. The kind of the row decides whether
 * the value is kept as text or read as JSON. The first unknown option or missing value ends the
 * walk with an error, so a partial object is never returned.
 */
#include "cmd_tool_options.h"

#include <algorithm>

#include "output.h"
#include "tunsel-cli/tools/call_tool.h"

namespace tunsel::dev {
namespace {

using cli::ArgumentKind;
using platform::json::Json;

std::string option_name(std::string_view argument) {
  std::string name = "--" + std::string(argument);
  std::ranges::replace(name, '_', '-');
  return name;
}

bool takes_text(ArgumentKind kind) {
  return kind == ArgumentKind::Path || kind == ArgumentKind::Text || kind == ArgumentKind::Choice ||
         kind == ArgumentKind::Spacing;
}

Json option_value(const cli::ToolArgument& row, const std::string& text) {
  if (takes_text(row.kind)) return Json(text);
  auto parsed = cli::parse_tool_json(text);
  return parsed ? std::move(*parsed) : Json(text);
}

// A name may stand in more than one row of the table, so names already seen are skipped and each
// is offered once, in table order.
std::string option_list(const cli::ToolTable& tool) {
  std::string list;
  std::vector<std::string_view> seen;
  for (const cli::ToolArgument& row : tool.arguments) {
    if (std::ranges::find(seen, row.name) != seen.end()) continue;
    seen.push_back(row.name);
    list += (list.empty() ? "" : ", ") + option_name(row.name);
  }
  return list;
}

}  // namespace

std::expected<Json, cli::CliError> tool_option_arguments(const cli::ToolTable& tool,
                                                         std::span<const std::string> options) {
  Json arguments = Json::object();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    const std::size_t equals = option.find('=');
    // Without an equals sign the position is npos and substr returns the whole word, so one lookup
    // serves both forms.
    const std::string name = option.substr(0, equals);
    const auto row = std::ranges::find_if(tool.arguments, [&](const cli::ToolArgument& each) {
      return option_name(each.name) == name;
    });
    if (row == tool.arguments.end()) {
      return std::unexpected(
          invalid_option("unknown option of " + std::string(tool.name) + ": " + name,
                         "the options are " + option_list(tool)));
    }
    const std::string key(row->name);
    if (equals != std::string::npos) {
      arguments[key] = option_value(*row, option.substr(equals + 1));
    } else if (row->kind == ArgumentKind::Flag) {
      // A switch never takes the next word: in `--dry-run false` the word false would be looked up
      // as an option and refused. `--dry-run=false` is the way to turn it off.
      arguments[key] = true;
    } else if (i + 1 < options.size()) {
      // The step moves past the value, so the loop doesn't read it as an option.
      arguments[key] = option_value(*row, options[++i]);
    } else {
      return std::unexpected(invalid_option(name + " needs a value"));
    }
  }
  return arguments;
}

}  // namespace tunsel::dev
