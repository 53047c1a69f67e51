#ifndef _WIN32
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/mapped_file.h"

namespace tunsel::platform::os {

std::expected<MappedFile, int> MappedFile::open(const std::filesystem::path& path,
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
  const auto size = static_cast<std::size_t>(status.st_size);
  void* data = nullptr;
  if (error == 0 && size > 0) {
    // Populated at once: the readers go through every byte, and one call maps the pages the
    // file cache holds instead of a fault for every few of them.
    data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) {
      error = errno;
    } else {
      (void)::madvise(data, size, MADV_SEQUENTIAL);
    }
  }
  ::close(fd);
  if (error != 0) return std::unexpected(error);
  return MappedFile(data, size);
}

void MappedFile::release() {
  if (data_ != nullptr) ::munmap(const_cast<void*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace tunsel::platform::os
#endif
