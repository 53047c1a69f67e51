/*
 * Starts the driver: it sets up the heap and the open-file limit, finds the command named by the
 * first argument and returns that command's exit status. The commands come from the registry,
 * filled before main runs. Help is answered here, so commands see only arguments without it.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "heap_reuse.h"
#include "output.h"
#include "platform/os/open_files.h"

namespace tunsel::dev {
namespace {

void print_overview() {
  std::fputs("usage: tunsel-dev COMMAND [ARGS...]\n\ncommands:\n", stdout);
  for (const Command* command : commands()) {
    // A string_view need not end in a null character, so its length is passed as the precision.
    std::printf("  %-16.*s %.*s\n", static_cast<int>(command->name.size()), command->name.data(),
                static_cast<int>(command->summary.size()), command->summary.data());
  }
  std::fputs("\n`tunsel-dev COMMAND --help` describes one command.\n", stdout);
}

}  // namespace

}  // namespace tunsel::dev

int main(int argc, char** argv) {
  using namespace tunsel::dev;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Comes first, because the heap must be set up before any thread starts.
  prepare_heap_for_renders(runs_pages_in_lanes(args));
  // Page lanes keep every file of the pages in flight open.
  tunsel::platform::os::allow_many_open_files();
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_overview();
    // Asking for help succeeds; giving no command is a usage error.
    return args.empty() ? 2 : 0;
  }
  const Command* found = find_command(args[0]);
  if (found == nullptr) {
    return fail_with(invalid_option("unknown command: " + args[0],
                                    "run `tunsel-dev --help` for the list of commands"));
  }
  const Command& command = *found;
  // `args` is not empty here, so the subtraction cannot wrap; a lone command name gives an empty
  // span.
  std::span<const std::string> rest(args.data() + 1, args.size() - 1);
  if (wants_help(rest)) {
    std::fwrite(command.usage.data(), 1, command.usage.size(), stdout);
    if (!command.usage.empty() && command.usage.back() != '\n') std::fputc('\n', stdout);
    return 0;
  }
  try {
    return command.run(rest);
  } catch (const std::exception& e) {
    return fail_with(cli_error("failed", std::string("internal error: ") + e.what()));
  }
}
