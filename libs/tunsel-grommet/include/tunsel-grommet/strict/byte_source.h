// Byte sources of the strict reader: a fixed-length run of bytes read by offset.
//
// Contract of `read_at` for every source: an offset beyond the length fails with
// `ReadError::Case::Outside`; an offset equal to the length returns no bytes; otherwise exactly
// min(length, len() - offset) bytes come back or the read fails.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "tunsel-grommet/strict/strict_error.h"

namespace tunsel::grommet {

// Owned bytes (names, strings, windows). std::string holds any byte value.
using Bytes = std::string;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t len() const = 0;
  virtual std::expected<Bytes, ReadError> read_at(std::uint64_t offset, std::uint32_t length) = 0;
  bool is_empty() const { return len() == 0; }
};

// The input PDF file, opened read-only. Its length is the size fstat reported at opening;
// later changes on disk surface as read failures.
// Which file an open handle or a path names: the device and inode number.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class FileSource final : public ByteSource {
 public:
  // Opens `path` without blocking and refuses anything that is not a regular file (a FIFO, a
  // device, a directory) with `FileNotReadable` "{path}: not a regular file"; a system failure
  // gives `FileNotReadable` "{path}: {system text}".
  static Strict<std::unique_ptr<FileSource>> open(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t len() const override { return size_; }
  std::expected<Bytes, ReadError> read_at(std::uint64_t offset, std::uint32_t length) override;
  // Of the open handle, as fstat reported it at opening.
  const FileIdentity& identity() const { return identity_; }

 private:
  FileSource(int fd, std::uint64_t size, FileIdentity identity)
      : fd_(fd), size_(size), identity_(identity) {}
  int fd_;
  std::uint64_t size_;
  FileIdentity identity_;
  bool reading_ = false;
};

// Bytes held in memory (tests, fuzz targets, data built by the program itself).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t len() const override { return bytes_.size(); }
  std::expected<Bytes, ReadError> read_at(std::uint64_t offset, std::uint32_t length) override;

 private:
  Bytes bytes_;
};

class PageCache;

// The input's first P bytes (P = the length of `input`) followed by `appended`. The prefix is
// read through the input's cache, so those reads count in the input's statistics.
class AppendedSource final : public ByteSource {
 public:
  AppendedSource(PageCache& input, Bytes appended);
  std::uint64_t len() const override;
  std::expected<Bytes, ReadError> read_at(std::uint64_t offset, std::uint32_t length) override;

 private:
  PageCache& input_;
  Bytes appended_;
};

}  // namespace tunsel::grommet
