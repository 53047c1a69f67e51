// A whole file's bytes read into memory of its own, for readers of large inputs. The buffer is
// not cleared before it is filled, and a large one is laid out for huge pages, so that filling
// it costs about one copy from the file cache. The bytes are a copy: a file cut short or grown
// by another program while it is read gives the bytes read up to then, never a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>

namespace tunsel::platform::os {

// Gives back a buffer of `FileBytes` with the alignment it was taken with.
struct FileBytesRelease {
  std::size_t alignment = alignof(std::max_align_t);
  void operator()(std::uint8_t* data) const;
};

class FileBytes {
 public:
  // The regular file `path` names (links followed), of at most `limit` bytes. Fails with an
  // errno value: ENOENT for a missing file, EISDIR for a folder, EINVAL for anything else that
  // is not a regular file (a FIFO or device, whose reading may never end), EFBIG past `limit`,
  // or the system's reason the file cannot be opened or read.
  static std::expected<FileBytes, int> read(const std::filesystem::path& path, std::size_t limit);

  std::span<const std::uint8_t> bytes() const {
    if (!data_) return {};
    return {data_.get(), size_};
  }

 private:
  using Release = FileBytesRelease;
  using Buffer = std::unique_ptr<std::uint8_t[], Release>;

  // Room for `size` bytes, left as it comes.
  static Buffer allocate(std::size_t size);

  FileBytes(Buffer data, std::size_t size) : data_(std::move(data)), size_(size) {}

  Buffer data_;
  std::size_t size_ = 0;
};

}  // namespace tunsel::platform::os
