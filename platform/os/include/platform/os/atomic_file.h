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
// succeeded removes its temporary. `commit_atomic_files` commits several files as one and
// pays each flush once: all data first, then the renames, then each folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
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
  Given,         // `given_temporary_name`, tried once: a file of that name is an error
};

struct AtomicFileOptions {
  ExistingTarget existing = ExistingTarget::Replace;
  // Mode of the finished file; absent means 0666 less the process umask, as for a file that
  // open(2) would create.
  std::optional<mode_t> mode;
  WriteCall write_call;  // empty: write(2)
  TemporaryName temporary_name = TemporaryName::BesideTarget;
  std::string given_temporary_name;  // a name in the target's folder, for TemporaryName::Given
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

  // Appends up to `length` bytes read from the descriptor `source` at its position, copied
  // inside the kernel without passing through this process; returns how many were copied.
  // Fewer come where the source ends or the kernel cannot copy between the two files: the
  // caller goes on with its own reads and `write`, whose errors tell which file failed.
  std::uint64_t copy_in_kernel(int source, std::uint64_t length);

  // Asks the system to start writing what was written so far to disk, without waiting for
  // it, so that the flush at the commit finds little left to do. Never fails: it is only
  // advice.
  void start_writeback();
  // Flushes what was written so far to disk on a thread of its own, without waiting for it,
  // so that the flush at the commit has only what came after to make durable (a disk's
  // flush costs with the bytes written since the one before, whether or not they were
  // already written back). At most one such flush runs for the file at a time; a call while
  // one runs does nothing. Never fails: it is only advice.
  void flush_behind();

  // Flushes, gives the final mode and moves the temporary to the target. On failure the
  // temporary is removed and the target is as it was.
  std::expected<void, FileError> commit();

  // Removes the temporary now (the destructor does the same).
  void discard();

  friend std::expected<void, FileError> commit_atomic_files(
      std::span<AtomicFile* const> files, const std::function<std::expected<void, FileError>()>&,
      const std::function<void()>&);

  const std::filesystem::path& target() const { return target_; }
  // The temporary's path while the file is open; empty after commit or discard.
  std::filesystem::path temporary_path() const;

 private:
  AtomicFile() = default;
  FileError fail(int error_number, std::string_view what);
  // The two halves of commit: flush the data, give the final mode and close; then the
  // rename (with the folder flushed when `sync_folder`). Each removes the temporary when it
  // fails.
  std::expected<void, FileError> flush_and_close();
  std::expected<void, FileError> move_into_place(bool sync_folder);
  // Closes the descriptor once no flush behind uses it.
  void close_descriptor();

  std::filesystem::path target_;
  std::string temporary_name_;  // name inside the folder
  std::string target_name_;
  int folder_fd_ = -1;
  int fd_ = -1;
  mode_t mode_ = 0644;
  ExistingTarget existing_ = ExistingTarget::Replace;
  WriteCall write_call_;
  std::optional<FileError> failure_;
  struct FlushBehind;
  std::shared_ptr<FlushBehind> flush_behind_;  // made by the first flush behind
};

// Called by `commit_atomic_files` once every file is on disk and before the first rename; an
// error ends the commit there, as a crash at that moment would (the tests' way to stop it).
using AfterFlushHook = std::function<std::expected<void, FileError>()>;
// Called by `commit_atomic_files` once every file took its name and before the folders are
// flushed: a run that puts pages in place in order lets the next page take its names there,
// so the folder flushes of many pages overlap instead of queueing one after the other.
using AfterRenamesHook = std::function<void()>;

// Commits every file as one page of output: the write-back of all of them is started before
// any is waited for, then each is flushed, given its mode and closed; only then does each
// take its name, in order, and every folder involved is flushed once. A failure before the
// renames (a write error kept from earlier, a flush, the hook) removes every temporary and
// leaves every target as it was; a failed rename keeps the files already renamed (each is
// complete) and removes the temporaries of the rest. Null entries are skipped.
std::expected<void, FileError> commit_atomic_files(std::span<AtomicFile* const> files,
                                                   const AfterFlushHook& after_flush = {},
                                                   const AfterRenamesHook& after_renames = {});

// Writes `bytes` to `target` through an AtomicFile in one call.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target,
                                                     std::span<const std::byte> bytes,
                                                     AtomicFileOptions options = {});

}  // namespace tunsel::platform::os
