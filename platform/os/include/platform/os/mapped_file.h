// A whole file's bytes mapped into memory read-only, for readers of large inputs: the pages
// come from the system's file cache, neither copied nor first zeroed in a buffer of our own.
// The mapping shows the file as it is: a file cut short by another program while it is mapped
// cannot be read past its new end (on Linux the process is stopped with SIGBUS).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

namespace tunsel::platform::os {

class MappedFile {
 public:
  // The regular file `path` names (links followed), of at most `limit` bytes. Fails with an
  // errno value: ENOENT for a missing file, EISDIR for a folder, EINVAL for anything else that
  // is not a regular file (a FIFO or device, whose reading may never end), EFBIG past `limit`,
  // or the system's reason the file cannot be opened or mapped.
  static std::expected<MappedFile, int> open(const std::filesystem::path& path, std::size_t limit);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  MappedFile(const void* data, std::size_t size) : data_(data), size_(size) {}
  void release();

  const void* data_ = nullptr;  // null for an empty file, which has nothing to map
  std::size_t size_ = 0;
};

}  // namespace tunsel::platform::os
