// `tunsel-dev tool NAME ['JSON' | --ARG VALUE ...]` and `tunsel-dev tool --list`: one tool call
// through the same dispatch the MCP server uses, or the tool catalogue.
#include <cstdio>
#include <string>

#include "cmd_tool_options.h"
#include "command.h"
#include "output.h"
#include "platform/json/writer.h"
#include "tunsel-cli/tools/call_tool.h"
#include "tunsel-cli/tools/tool_catalogue.h"

namespace tunsel::dev {
namespace {

// A JSON-RPC error pair on standard error, compact, with status 2.
int rpc_error(std::int64_t code, const std::string& message) {
  // Built as a JSON object rather than formatted by hand, so quotes and line breaks in the message
  // are escaped.
  platform::json::Json error = platform::json::Json::object();
  error["code"] = code;
  error["message"] = message;
  std::fprintf(stderr, "%s\n", platform::json::write_compact(error).c_str());
  return 2;
}

// Gives the first table with exactly this name, or null. The table isn't copied: the pointer
// refers to the entry listed by tool_tables.
const cli::ToolTable* find_tool(std::string_view name) {
  for (const cli::ToolTable* tool : cli::tool_tables())
    if (tool->name == name) return tool;
  return nullptr;
}

// Both ways of giving arguments end in the same params object and one call_tool. When only a name
// is given, "arguments" is left out altogether.
int run(std::span<const std::string> argv) {
  if (argv.size() == 1 && argv[0] == "--list") return print_json(cli::build_tool_list());
  // The first word after the name decides the form. JSON never starts with two dashes, so the two
  // can't be mixed up, and only the option form may have more than two words in all.
  const bool with_options = argv.size() >= 2 && argv[1].starts_with("--");
  if (argv.empty() || (argv.size() > 2 && !with_options)) {
    return fail_with(
        invalid_option("usage: tunsel-dev tool NAME ['JSON' | --ARG VALUE ...] | tool --list"));
  }
  platform::json::Json params = platform::json::Json::object();
  params["name"] = argv[0];
  // A tool that does not exist has no options; the dispatch refuses its name.
  if (const cli::ToolTable* tool = find_tool(argv[0]); with_options && tool != nullptr) {
    // The tool's name is cut off, so the option reader sees only options and values.
    auto arguments = tool_option_arguments(*tool, argv.subspan(1));
    if (!arguments) return fail_with(arguments.error());
    params["arguments"] = std::move(*arguments);
  } else if (argv.size() == 2) {
    auto arguments = cli::parse_tool_json(argv[1]);
    if (!arguments) return rpc_error(-32700, "Invalid JSON: " + arguments.error());
    params["arguments"] = std::move(*arguments);
  }
  auto result = cli::call_tool(params);
  if (!result) return rpc_error(result.error().code, result.error().message);
  // The result is printed whether or not the tool failed, because its error text is part of that
  // result. Only the exit status tells the two apart.
  print_json(*result);
  // The flag counts only if it is present, a boolean and true, tested in that order so that
  // get<bool> is never called on another type. A result without "isError" ends with 0.
  const auto flag = result->find("isError");
  return flag != result->end() && flag->is_boolean() && flag->get<bool>() ? 1 : 0;
}

const CommandRegistration registration{Command{
    "tool", "run one tool call (as the MCP server would) or list the tools",
    "usage: tunsel-dev tool NAME ['JSON']\n"
    "       tunsel-dev tool NAME --ARG VALUE ...\n"
    "       tunsel-dev tool --list\n\n"
    "Runs the tool NAME with the arguments object JSON (none: {}) through the tool-call\n"
    "dispatch and prints the tool result, pretty, with a line feed; the exit status is 1 when\n"
    "\"isError\" is true, else 0. A JSON-RPC error (a tool that does not exist, -32602, or\n"
    "arguments that are not JSON, -32700) goes to standard error as compact JSON, status 2.\n"
    "Instead of JSON, each argument of the tool may be given as an option, its name with\n"
    "dashes (--first-page 2 --out x.pdf --dry-run): a text argument takes VALUE as it stands,\n"
    "any other takes it as JSON ('--hide [\"White\"]'), a switch alone is true, and\n"
    "--ARG=VALUE works for all. An unknown option is refused with the tool's options.\n"
    "--list prints the tools/list result.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
