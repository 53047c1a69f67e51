#ifdef _WIN32
#include "platform/os/run_program.h"

namespace tunsel::platform::os {

// The freedesktop helpers have no Windows counterpart; the registry serves instead.
std::expected<ProgramRun, ProgramError> run_program(const std::vector<std::string>&, bool) {
  return std::unexpected(ProgramError{true, "not available on Windows"});
}

}  // namespace tunsel::platform::os
#endif
