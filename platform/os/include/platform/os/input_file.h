// An input file opened for reading from start to end, for readers of large inputs that take
// its bytes piece by piece into memory of their own, or all at once into a buffer they do not
// clear first. The bytes are copies: a file cut short or grown by another program while it is
// read ends where the reading does, never with a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

namespace tunsel::platform::os {

class InputFile {
 public:
  // The regular file `path` names (links followed), of at most `limit` bytes. Fails with an
  // errno value: ENOENT for a missing file, EISDIR for a folder, EINVAL for anything else that
  // is not a regular file (a FIFO or device, whose reading may never end), EFBIG past `limit`,
  // or the system's reason the file cannot be opened.
  static std::expected<InputFile, int> open(const std::filesystem::path& path, std::size_t limit);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The size when opened: reading stops there even if the file has grown since.
  std::size_t size() const { return size_; }

  // The next bytes into `into` until it is full or the file ends; how many (fewer at the end),
  // or the system's errno value.
  std::expected<std::size_t, int> read(std::span<std::uint8_t> into);

 private:
  InputFile(std::intptr_t handle, std::size_t size) : handle_(handle), size_(size) {}
  // At most `into.size()` of the next bytes in one call, 0 at the end.
  std::expected<std::size_t, int> read_some(std::span<std::uint8_t> into);
  void close();

  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // the descriptor, or the Windows handle
  std::size_t size_ = 0;
  std::size_t done_ = 0;  // bytes read so far
};

}  // namespace tunsel::platform::os
