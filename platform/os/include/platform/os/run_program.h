// Runs a helper program of the desktop (update-desktop-database, xdg-mime) without a shell
// and waits for it.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace tunsel::platform::os {

struct ProgramRun {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string output;    // standard output (and error, when asked), at most 64 KiB of it
};

struct ProgramError {
  bool not_found = false;  // no such program on PATH
  std::string message;
};

// `arguments[0]` is looked up on PATH. Standard input is empty; standard error joins the
// output with `with_errors` (a helper's own message of a failure), else it is discarded.
std::expected<ProgramRun, ProgramError> run_program(const std::vector<std::string>& arguments,
                                                    bool with_errors = false);

}  // namespace tunsel::platform::os
