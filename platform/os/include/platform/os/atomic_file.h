// Every file the program writes goes through AtomicFile: the bytes go to a temporary file
// created exclusively beside the target (same folder, so the final rename stays on one file
// system), and only a complete, flushed file takes the target's name. A reader of the target
// sees either the old file or the new one, never half of it, and a failed write leaves
// nothing behind.
//
// The temporary is created with O_CREAT | O_EXCL | O_NOFOLLOW and mode 0600, so no existing
// file or planted link is ever opened; it receives its final mode just before the rename.
// `commit` flushes the data (fsync), renames the temporary over the target (or, when
// replacing is refused, with renameat2(RENAME_NOREPLACE), falling back to link + unlink on
// file systems without it) and flushes the folder. An AtomicFile destroyed before `commit`
// succeeded removes its temporary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tunsel::platform::os {

enum class FileErrorKind {
  AlreadyExists,  // the target exists and replacing it was refused
  Failed,         // any other system error (details in `error_number` and `message`)
};

struct FileError {
  FileErrorKind kind = FileErrorKind::Failed;
  int error_number = 0;  // errno of the failing call
  std::string path;      // the target the error concerns
  std::string message;   // English, names the path and the system's reason
};

enum class ExistingTarget {
  Replace,  // an existing target is replaced in one step
  Refuse,   // an existing target stays; commit fails with FileErrorKind::AlreadyExists
};

// The write call, replaceable by tests to simulate a full disk or a failing device. Same
// contract as POSIX write(2): bytes written, or -1 with errno set.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

enum class TemporaryName {
  BesideTarget,  // ".{target}.{12 hex digits}.tmp": shows which file it will become
  DotTmpSix,     // ".tmp" + 6 random letters and digits, telling nothing of the target
};

struct AtomicFileOptions {
  ExistingTarget existing = ExistingTarget::Replace;
  // Mode of the finished file; absent means 0666 less the process umask, as for a file that
  // open(2) would create.
  std::optional<mode_t> mode;
  WriteCall write_call;  // empty: write(2)
  TemporaryName temporary_name = TemporaryName::BesideTarget;
};

class AtomicFile {
 public:
  // Creates the temporary beside `target`. Fails when the folder cannot be opened or no
  // temporary can be created there.
  static std::expected<AtomicFile, FileError> create(const std::filesystem::path& target,
                                                     AtomicFileOptions options = {});

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Appends bytes. After a failed write the file can only be discarded: later writes and
  // commit fail with the first error.
  std::expected<void, FileError> write(std::span<const std::byte> bytes);
  std::expected<void, FileError> write(std::string_view text);
  // Overwrites bytes already written, at `offset` from the start (file headers that are
  // completed last). Does not move the end where `write` appends.
  std::expected<void, FileError> write_at(std::uint64_t offset, std::span<const std::byte> bytes);

  // Flushes, gives the final mode and moves the temporary to the target. On failure the
  // temporary is removed and the target is as it was.
  std::expected<void, FileError> commit();

  // Removes the temporary now (the destructor does the same).
  void discard();

  const std::filesystem::path& target() const { return target_; }
  // The temporary's path while the file is open; empty after commit or discard.
  std::filesystem::path temporary_path() const;

 private:
  AtomicFile() = default;
  FileError fail(int error_number, std::string_view what);

  std::filesystem::path target_;
  std::string temporary_name_;  // name inside the folder
  std::string target_name_;
  int folder_fd_ = -1;
  int fd_ = -1;
  mode_t mode_ = 0644;
  ExistingTarget existing_ = ExistingTarget::Replace;
  WriteCall write_call_;
  std::optional<FileError> failure_;
};

// Writes `bytes` to `target` through an AtomicFile in one call.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target,
                                                     std::span<const std::byte> bytes,
                                                     AtomicFileOptions options = {});

}  // namespace tunsel::platform::os
