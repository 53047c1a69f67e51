// Subcommands of the development driver.
//
// Each subcommand lives in a file of its own and registers itself with a static
// `CommandRegistration`, so adding a command never touches the dispatcher.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::dev {

struct Command {
  std::string_view name;     // first word on the command line, e.g. "pages" or "strict"
  std::string_view summary;  // one line for the overview of `tunsel-dev --help`
  std::string_view usage;    // full help text printed by `tunsel-dev NAME --help`
  // Runs the command with the arguments after its name; returns the exit status.
  int (*run)(std::span<const std::string> args);
};

struct CommandRegistration {
  explicit CommandRegistration(const Command& command);
};

// The registered command named `name`, or null.
const Command* find_command(std::string_view name);

// Every registered command, by name.
std::vector<const Command*> commands();

// True when the arguments ask for help ("--help" or "-h" anywhere).
bool wants_help(std::span<const std::string> args);

}  // namespace tunsel::dev
