#include "platform/os/input_file.h"

#include <algorithm>
#include <utility>

namespace tunsel::platform::os {

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      size_(std::exchange(other.size_, 0)),
      done_(std::exchange(other.done_, 0)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kClosed);
    size_ = std::exchange(other.size_, 0);
    done_ = std::exchange(other.done_, 0);
  }
  return *this;
}

InputFile::~InputFile() { close(); }

std::expected<std::size_t, int> InputFile::read(std::span<std::uint8_t> into) {
  std::size_t got = 0;
  // Not past the size the file had when opened: bytes another program appends meanwhile are
  // left out, and a file it cuts short ends where the reading does.
  while (got < into.size() && done_ < size_ && handle_ != kClosed) {
    const std::size_t want = std::min(into.size() - got, size_ - done_);
    auto n = read_some(into.subspan(got, want));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) {
      size_ = done_;
      break;
    }
    got += *n;
    done_ += *n;
  }
  return got;
}

}  // namespace tunsel::platform::os
