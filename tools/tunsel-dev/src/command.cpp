#include "command.h"

#include <algorithm>
#include <map>

namespace tunsel::dev {
namespace {

// By name, so that the overview lists the commands in a stable order whatever the order in
// which their files' registrations ran.
std::map<std::string_view, Command>& registry() {
  static std::map<std::string_view, Command> commands;
  return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(const Command& command) {
  registry().emplace(command.name, command);
}

const Command* find_command(std::string_view name) {
  const auto found = registry().find(name);
  return found == registry().end() ? nullptr : &found->second;
}

std::vector<const Command*> commands() {
  std::vector<const Command*> out;
  out.reserve(registry().size());
  for (const auto& [name, command] : registry()) out.push_back(&command);
  return out;
}

bool wants_help(std::span<const std::string> args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace tunsel::dev
