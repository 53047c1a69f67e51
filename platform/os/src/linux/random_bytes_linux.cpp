/*
 * Fills a buffer from the kernel's random source, looping because one getrandom call may deliver
 * fewer bytes than asked.
 */
#ifndef _WIN32
#include <cerrno>
#include <sys/random.h>

#include "platform/os/process.h"
#include "platform/os/random_bytes.h"

namespace tunsel::platform::os {

std::expected<void, std::string> fill_random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      // The interrupted call delivered nothing, so done is unchanged and the same request is
      // repeated.
      if (errno == EINTR) continue;
      return std::unexpected("cannot draw random bytes: " + system_error_text(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace tunsel::platform::os
#endif
