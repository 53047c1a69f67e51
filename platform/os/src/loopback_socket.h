// The one system call that the loopback classes' ownership needs: closing a socket handle
// (-1 = none). Each system's loopback source defines it.
#pragma once

#include <cstdint>

namespace tunsel::platform::os::detail {

void close_socket(std::intptr_t& socket);

}  // namespace tunsel::platform::os::detail
