// What the loopback sources of every system share. close_socket is the one system call that the
// classes' ownership needs (-1 = none); each system's loopback source defines it.
#pragma once

#include <cstdint>

#include "platform/os/loopback.h"

namespace tunsel::platform::os::detail {

void close_socket(std::intptr_t& socket);

// The time left until `deadline` as a poll time-out: 0 once it has passed, at most a minute, so
// each wait wakes to look at the clock again.
int milliseconds_left(Clock::time_point deadline);

}  // namespace tunsel::platform::os::detail
