/*
 * Reads at most `limit` bytes from the start of a file into a string, repeating calls that a
 * signal interrupts.
 */
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/os/process.h"
#include "platform/os/read_file.h"

namespace tunsel::platform::os {

std::expected<std::string, ReadFailure> read_file_prefix(const std::filesystem::path& path,
                                                         std::size_t limit) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // The flag is true only when the file does not exist; other failures carry just the text.
  if (fd < 0) return std::unexpected(ReadFailure{errno == ENOENT, system_error_text(errno)});
  std::string text(limit, '\0');
  std::size_t done = 0;
  while (done < limit) {
    const ssize_t n = ::read(fd, text.data() + done, limit - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read error is kept first.
      const int error = errno;
      ::close(fd);
      return std::unexpected(ReadFailure{false, system_error_text(error)});
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // With a limit of 100 and a 30-byte file, done is 30 and 70 filler zeros are cut.
  text.resize(done);
  return text;
}

}  // namespace tunsel::platform::os
#endif
