#ifndef _WIN32
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/file_bytes.h"

namespace tunsel::platform::os {

std::expected<FileBytes, int> FileBytes::read(const std::filesystem::path& path,
                                              std::size_t limit) {
  int fd = -1;
  do {
    // Non-blocking, so that opening a FIFO without a writer does not wait before it is refused.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
  } else if (static_cast<std::uint64_t>(status.st_size) > limit) {
    error = EFBIG;
  }
  if (error != 0) {
    ::close(fd);
    return std::unexpected(error);
  }
  // Read up to the size the file had when opened: bytes another program appends meanwhile are
  // left out, and a file it cuts short ends where the reading does.
  const auto size = static_cast<std::size_t>(status.st_size);
  Buffer data = size > 0 ? allocate(size) : Buffer();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data.get() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (error != 0) return std::unexpected(error);
  return FileBytes(std::move(data), done);
}

}  // namespace tunsel::platform::os
#endif
