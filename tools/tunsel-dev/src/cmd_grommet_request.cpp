// tunsel-dev grommet-request REQUEST.json: the grommet request as read, printed as its compact
// echo, after the field checks.
#include <cstdio>

#include "cmd_grommet_input.h"
#include "command.h"
#include "output.h"
#include "tunsel-grommet/grommet_planning.h"

namespace tunsel::dev {
namespace {

constexpr std::string_view kUsage =
    "usage: tunsel-dev grommet-request REQUEST.json\n"
    "\n"
    "Reads the grommet request, checks its fields and prints its compact echo. A reading error\n"
    "is \"invalid-request\" \"request: ...\"; a failed check names the field.\n";

// Works on the request file alone, with no PDF involved. Reading and checking are separate steps
// with separate errors: a file that cannot be read or parsed fails in load_grommet_request, while
// a well-formed request with an unacceptable field fails in the validation.
int run(std::span<const std::string> args) {
  if (args.size() != 1 || args[0].starts_with("--")) {
    return fail_with(invalid_option("expected exactly one REQUEST.json", std::string(kUsage)));
  }
  auto loaded = load_grommet_request(args[0]);
  if (!loaded) return fail_with(loaded.error());
  if (auto checked = grommet::validate_grommet_request(loaded->request); !checked) {
    return fail_grommet(grommet::session_error_record(checked.error()));
  }
  // The echo is made from the parsed request, not copied from the file, so it shows what the
  // reader understood. One newline ends it.
  const std::string echo = grommet::request_json(loaded->request) + "\n";
  std::fwrite(echo.data(), 1, echo.size(), stdout);
  return 0;
}

const CommandRegistration registration{
    Command{"grommet-request", "read a grommet request and print its echo", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
