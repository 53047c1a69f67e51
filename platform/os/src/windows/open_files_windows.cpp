#ifdef _WIN32
#include "platform/os/open_files.h"

namespace tunsel::platform::os {

// Files are written through handles, of which a process may hold millions: nothing to raise.
std::uint64_t allow_many_open_files() { return 0; }

std::uint64_t open_file_limit() { return 0; }

}  // namespace tunsel::platform::os
#endif
