#include "tunsel-grommet/grommet_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/os/atomic_file.h"
#include "session/file_stamp.h"
#include "tunsel-grommet/grommet_planning.h"

namespace tunsel::grommet {
namespace {

using Failure = std::unexpected<GrommetError>;

class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  // Closes now; the close's own failure (a late write error) is returned as errno.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

// Opens the input again for the copy, without blocking, and insists that it is the regular file
// the session read (same device and inode), so a path replaced since then is never copied.
std::expected<void, GrommetError> open_kept_input(const GrommetSessionResult& result,
                                                  FileHandle& handle) {
  const std::string& path = result.input_path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failure(file_error("file-not-readable", path, errno));
  handle.reset(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failure(file_error("file-not-readable", path, errno));
  if (!S_ISREG(st.st_mode) || stamp_of(st).identity != result.stamp.identity)
    return Failure(file_changed_error(path));
  // The file is regular: reads may block again, which also lets the kernel copy run at its
  // full speed.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return Failure(file_error("file-not-readable", path, errno));
  return {};
}

// Copies in the kernel while it can (no pass through this process's memory); where that stops
// both file positions are where it left them, and the rest goes through a buffer, whose reads
// and writes tell which file failed.
std::expected<void, GrommetError> copy_kept_bytes(const GrommetSessionResult& result, int input,
                                                  platform::os::AtomicFile& output,
                                                  const std::string& temporary) {
  std::uint64_t left = result.base_length;
  left -= output.copy_in_kernel(input, left);
  std::unique_ptr<char[]> buffer(left > 0 ? new char[kCopyPiece] : nullptr);
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyPiece));
    const ssize_t got = ::read(input, buffer.get(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure(file_error("file-not-readable", result.input_path, errno));
    }
    if (got == 0) return Failure(file_changed_error(result.input_path));
    const auto piece = std::as_bytes(std::span(buffer.get(), static_cast<std::size_t>(got)));
    if (auto put = output.write(piece); !put)
      return Failure(write_failed_error(temporary, put.error().error_number));
    left -= static_cast<std::uint64_t>(got);
  }
  return {};
}

std::expected<void, GrommetError> write_temporary(GrommetSessionResult& result,
                                                  platform::os::AtomicFile& output,
                                                  const std::string& temporary) {
  FileHandle input;
  if (auto opened = open_kept_input(result, input); !opened) return opened;
  if (auto copied = copy_kept_bytes(result, input.get(), output, temporary); !copied) return copied;
  input.close();
  if (auto put = output.write(result.appended); !put)
    return Failure(write_failed_error(temporary, put.error().error_number));
  return {};
}

}  // namespace

GrommetError write_failed_error(const std::string& path, int error_number) {
  return file_error("write-failed", path, error_number);
}

std::filesystem::path temporary_output_path(const std::filesystem::path& destination, long pid) {
  const std::string name =
      destination.has_filename() ? bytes_text(destination.filename().string()) : "grommets.pdf";
  return destination.parent_path() / fmt::format(".{}.{}.tunsel-tmp", name, pid);
}

std::expected<void, GrommetError> check_input_unchanged(GrommetSessionResult& result) {
  auto fingerprint = fingerprint_document(*result.document, result.fingerprint_pages);
  if (!fingerprint) {
    const StrictError& error = fingerprint.error();
    if (error.kind == StrictErrorKind::FileNotReadable) return Failure(session_error_record(error));
    return Failure(session_error_record(StrictError(
        StrictErrorKind::FileChanged,
        fmt::format("the re-check failed: {}: {}", kind_name(error.kind), error.message))));
  }
  if (*fingerprint != result.fingerprint) {
    return Failure(session_error_record(
        StrictError(StrictErrorKind::FileChanged, "the file changed after it was opened")));
  }
  struct stat st {};
  if (::stat(result.input_path.c_str(), &st) != 0)
    return Failure(file_error("file-not-readable", result.input_path, errno));
  const FileStamp now = stamp_of(st);
  if (now.size != result.stamp.size || now.modified_ns != result.stamp.modified_ns ||
      now.identity != result.stamp.identity)
    return Failure(file_changed_error(result.input_path));
  return {};
}

std::expected<void, GrommetError> write_grommet_output(GrommetSessionResult& result,
                                                       const std::string& destination) {
  const std::filesystem::path temporary_path =
      temporary_output_path(destination, static_cast<long>(::getpid()));
  const std::string temporary = temporary_path.string();
  // Created exclusively and without following a link: a file or link planted under the
  // predictable name is refused instead of being written through.
  platform::os::AtomicFileOptions options;
  options.temporary_name = platform::os::TemporaryName::Given;
  options.given_temporary_name = temporary_path.filename().string();
  auto file = platform::os::AtomicFile::create(destination, std::move(options));
  if (!file) {
    // A destination without a file name ("out/") is refused by its own name, as its rename
    // would be.
    const bool named = std::filesystem::path(destination).has_filename();
    return Failure(write_failed_error(named ? temporary : destination, file.error().error_number));
  }
  // On any failure the file's release removes the temporary.
  if (auto written = write_temporary(result, *file, temporary); !written) return written;
  // The input is checked once the copy is flushed and closed, and only then does the
  // temporary take the destination's name.
  std::optional<GrommetError> changed;
  bool renaming = false;
  platform::os::AtomicFile* const files[] = {&*file};
  auto committed = platform::os::commit_atomic_files(
      files, [&]() -> std::expected<void, platform::os::FileError> {
        if (auto unchanged = check_input_unchanged(result); !unchanged) {
          changed = std::move(unchanged.error());
          return std::unexpected(platform::os::FileError{});
        }
        renaming = true;
        return {};
      });
  if (changed) return Failure(std::move(*changed));
  if (!committed) {
    return Failure(
        write_failed_error(renaming ? destination : temporary, committed.error().error_number));
  }
  return {};
}

}  // namespace tunsel::grommet
