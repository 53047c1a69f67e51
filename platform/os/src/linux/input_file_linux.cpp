/*
 * Opens a regular file for reading from front to back and fetches its bytes. open() refuses
 * folders, other special files and files above the limit, and keeps the size found at that moment.
 * InputFile::read() counts against that size and calls read_some() until its buffer is full or the
 * file ends. Move assignment and destruction go through close().
 */
#ifndef _WIN32
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/input_file.h"

namespace tunsel::platform::os {

std::expected<InputFile, int> InputFile::open(const std::filesystem::path& path,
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
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return InputFile(fd, static_cast<std::size_t>(status.st_size));
}

std::expected<std::size_t, int> InputFile::read_some(std::span<std::uint8_t> into) {
  while (true) {
    const ssize_t n = ::read(static_cast<int>(handle_), into.data(), into.size());
    // May be fewer bytes than asked for; 0 means the end, at which read() lowers its recorded
    // size.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

void InputFile::close() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

}  // namespace tunsel::platform::os
#endif
