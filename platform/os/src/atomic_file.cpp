#include "platform/os/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "flush_crew.h"
#include "platform/os/limits.h"

namespace tunsel::platform::os {
namespace {

// The process umask, read without changing it (umask(2) can only be read by setting it,
// which would race with other threads creating files).
mode_t process_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

std::string random_suffix() {
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's random source, time and address still make clashes unlikely;
    // O_EXCL keeps a clash harmless either way.
    const auto seed = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(bytes)) ^
                      static_cast<unsigned long long>(::getpid()) << 20 ^
                      static_cast<unsigned long long>(::time(nullptr));
    std::memcpy(bytes, &seed, sizeof bytes);
  }
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// Six letters and digits; the modulo bias of 256 % 62 does not matter for a name that
// O_EXCL guards.
std::string random_alnum_suffix() {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string hex = random_suffix();
  std::string out;
  for (std::size_t i = 0; i < 6; ++i) {
    const unsigned value = static_cast<unsigned>(std::stoul(hex.substr(i * 2, 2), nullptr, 16));
    out += kAlphabet[value % kAlphabet.size()];
  }
  return out;
}

int rename_no_replace(int folder_fd, const char* from, const char* to) {
#ifdef SYS_renameat2
  const long result = ::syscall(SYS_renameat2, folder_fd, from, folder_fd, to, RENAME_NOREPLACE);
  if (result == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  // File systems without renameat2 flags: a hard link also refuses an existing name, and
  // the temporary's name is removed once the target holds the file.
  if (::linkat(folder_fd, from, folder_fd, to, 0) != 0) return -1;
  ::unlinkat(folder_fd, from, 0);
  return 0;
}

void close_all(std::span<const int> fds) {
  for (const int fd : fds) ::close(fd);
}

}  // namespace

// Whether a flush behind runs, and the first that failed, shared with it. A failed flush
// reports its error to that call only, not to the flush at the commit, so the error is kept.
struct AtomicFile::FlushBehind {
  // False when one runs already; otherwise it counts as running from now on.
  bool start() {
    std::lock_guard lock(mutex);
    return !std::exchange(running, true);
  }
  void finish(int error_number) {
    {
      std::lock_guard lock(mutex);
      running = false;
      if (failure == 0) failure = error_number;
    }
    ended.notify_all();
  }
  // Waits until none runs; the error number of the first that failed, or 0.
  int wait() {
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return !running; });
    return failure;
  }

  std::mutex mutex;
  std::condition_variable ended;
  bool running = false;
  int failure = 0;
};

std::expected<AtomicFile, FileError> AtomicFile::create(const std::filesystem::path& target,
                                                        AtomicFileOptions options) {
  AtomicFile file;
  file.target_ = target;
  file.target_name_ = target.filename().string();
  file.existing_ = options.existing;
  file.mode_ = options.mode ? *options.mode : static_cast<mode_t>(0666 & ~process_umask());
  file.write_call_ = options.write_call ? std::move(options.write_call)
                                        : WriteCall([](int fd, const void* data, std::size_t size) {
                                            return ::write(fd, data, size);
                                          });
  if (file.target_name_.empty() || file.target_name_ == "." || file.target_name_ == "..")
    return std::unexpected(file.fail(EISDIR, "is not a file name"));

  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  file.folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.folder_fd_ < 0) return std::unexpected(file.fail(errno, "cannot open its folder"));

  const bool given = options.temporary_name == TemporaryName::Given;
  if (given && (options.given_temporary_name.empty() ||
                options.given_temporary_name.find('/') != std::string::npos))
    return std::unexpected(file.fail(EINVAL, "has no usable temporary name"));
  for (int attempt = 0; attempt < (given ? 1 : kTemporaryNameAttempts); ++attempt) {
    std::string name = given ? options.given_temporary_name
                       : options.temporary_name == TemporaryName::DotTmpSix
                           ? ".tmp" + random_alnum_suffix()
                           : fmt::format(".{}.{}.tmp", file.target_name_, random_suffix());
    const int fd = ::openat(file.folder_fd_, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      file.fd_ = fd;
      file.temporary_name_ = std::move(name);
      return file;
    }
    if (errno != EEXIST) return std::unexpected(file.fail(errno, "cannot create a temporary file"));
  }
  return std::unexpected(file.fail(EEXIST, "cannot create a temporary file"));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  if (folder_fd_ >= 0) ::close(folder_fd_);
  target_ = std::move(other.target_);
  temporary_name_ = std::exchange(other.temporary_name_, {});
  target_name_ = std::move(other.target_name_);
  folder_fd_ = std::exchange(other.folder_fd_, -1);
  fd_ = std::exchange(other.fd_, -1);
  mode_ = other.mode_;
  existing_ = other.existing_;
  write_call_ = std::move(other.write_call_);
  failure_ = std::move(other.failure_);
  flush_behind_ = std::move(other.flush_behind_);
  return *this;
}

AtomicFile::~AtomicFile() {
  discard();
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

FileError AtomicFile::fail(int error_number, std::string_view what) {
  FileError error;
  error.kind = FileErrorKind::Failed;
  error.error_number = error_number;
  error.path = target_.string();
  error.message =
      fmt::format("Cannot write \"{}\": {} ({})", error.path, what, std::strerror(error_number));
  return error;
}

std::filesystem::path AtomicFile::temporary_path() const {
  if (temporary_name_.empty()) return {};
  return target_.parent_path() / temporary_name_;
}

void AtomicFile::close_descriptor() {
  if (flush_behind_) flush_behind_->wait();
  ::close(std::exchange(fd_, -1));
}

void AtomicFile::discard() {
  if (fd_ >= 0) close_descriptor();
  if (!temporary_name_.empty() && folder_fd_ >= 0)
    ::unlinkat(folder_fd_, temporary_name_.c_str(), 0);
  temporary_name_.clear();
}

std::expected<void, FileError> AtomicFile::write(std::span<const std::byte> bytes) {
  if (failure_) return std::unexpected(*failure_);
  if (fd_ < 0) return std::unexpected(fail(EBADF, "the file is already closed"));
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write_call_(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      failure_ = fail(errno, "writing failed");
      return std::unexpected(*failure_);
    }
    if (written == 0) {
      failure_ = fail(ENOSPC, "writing failed");
      return std::unexpected(*failure_);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

std::expected<void, FileError> AtomicFile::write(std::string_view text) {
  return write(std::as_bytes(std::span(text.data(), text.size())));
}

std::expected<void, FileError> AtomicFile::write_at(std::uint64_t offset,
                                                    std::span<const std::byte> bytes) {
  if (failure_) return std::unexpected(*failure_);
  if (fd_ < 0) return std::unexpected(fail(EBADF, "the file is already closed"));
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::pwrite(fd_, data, left, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure_ = fail(written < 0 ? errno : ENOSPC, "writing failed");
      return std::unexpected(*failure_);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

std::uint64_t AtomicFile::copy_in_kernel(int source, std::uint64_t length) {
  if (fd_ < 0 || failure_) return 0;
  constexpr std::uint64_t kMaxPiece = std::uint64_t{1} << 30;  // below what one call may move
  std::uint64_t copied = 0;
  while (copied < length) {
    const auto want = static_cast<std::size_t>(std::min(length - copied, kMaxPiece));
    const ssize_t got = ::copy_file_range(source, nullptr, fd_, nullptr, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    copied += static_cast<std::uint64_t>(got);
  }
  return copied;
}

void AtomicFile::start_writeback() {
  if (fd_ >= 0 && !failure_) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void AtomicFile::flush_behind() {
  if (fd_ < 0 || failure_) return;
  if (!flush_behind_) flush_behind_ = std::make_shared<FlushBehind>();
  if (!flush_behind_->start()) return;
  // The descriptor stays open until the flush ended: closing waits for it.
  if (!run_flush_behind(
          [state = flush_behind_, fd = fd_] { state->finish(::fdatasync(fd) == 0 ? 0 : errno); }))
    flush_behind_->finish(0);
}

std::expected<void, FileError> AtomicFile::flush_and_close() {
  if (failure_) {
    discard();
    return std::unexpected(*failure_);
  }
  if (fd_ < 0) return std::unexpected(fail(EBADF, "the file is already closed"));
  const auto give_up = [&](int error_number, std::string_view what) {
    FileError error = fail(error_number, what);
    discard();
    return std::unexpected(std::move(error));
  };
  if (::fsync(fd_) != 0) return give_up(errno, "flushing failed");
  if (const int failed = flush_behind_ ? flush_behind_->wait() : 0; failed != 0)
    return give_up(failed, "flushing failed");
  if (::fchmod(fd_, mode_) != 0) return give_up(errno, "cannot set its mode");
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return give_up(errno, "closing failed");
  return {};
}

std::expected<void, FileError> AtomicFile::move_into_place(bool sync_folder) {
  if (temporary_name_.empty() || fd_ >= 0)
    return std::unexpected(fail(EBADF, "the file is not ready to move into place"));
  if (existing_ == ExistingTarget::Refuse) {
    if (rename_no_replace(folder_fd_, temporary_name_.c_str(), target_name_.c_str()) != 0) {
      const int error_number = errno;
      FileError error = fail(
          error_number, error_number == EEXIST ? "the file exists" : "cannot move it into place");
      if (error_number == EEXIST) error.kind = FileErrorKind::AlreadyExists;
      discard();
      return std::unexpected(std::move(error));
    }
  } else if (::renameat(folder_fd_, temporary_name_.c_str(), folder_fd_, target_name_.c_str()) !=
             0) {
    FileError error = fail(errno, "cannot move it into place");
    discard();
    return std::unexpected(std::move(error));
  }
  temporary_name_.clear();
  // The rename is durable only once the folder itself is flushed; the file is in place
  // either way, so a failure here is not reported.
  if (sync_folder) ::fsync(folder_fd_);
  return {};
}

std::expected<void, FileError> AtomicFile::commit() {
  if (auto flushed = flush_and_close(); !flushed) return flushed;
  return move_into_place(true);
}

std::expected<void, FileError> commit_atomic_files(std::span<AtomicFile* const> files,
                                                   const AfterFlushHook& after_flush,
                                                   const AfterRenamesHook& after_renames) {
  const auto discard_all = [&] {
    for (AtomicFile* file : files)
      if (file != nullptr) file->discard();
  };
  // Start the write-back of every file, then flush them all at once: the file system
  // folds flushes that wait together into one journal commit, where flushes one after the
  // other would pay a commit each.
  for (AtomicFile* file : files)
    if (file != nullptr) file->start_writeback();
  std::vector<std::expected<void, FileError>> flushed(files.size());
  {
    const std::size_t lanes = std::min(files.size(), kMaxFlushThreads);
    run_flush_lanes(lanes, [&](std::size_t lane) {
      for (std::size_t i = lane; i < files.size(); i += lanes)
        if (files[i] != nullptr) flushed[i] = files[i]->flush_and_close();
    });
  }
  for (auto& result : flushed) {
    if (!result) {
      discard_all();
      return std::move(result);
    }
  }
  if (after_flush) {
    if (auto go_on = after_flush(); !go_on) {
      discard_all();
      return go_on;
    }
  }
  // A rename over an old file frees the old file's blocks before it returns (and on a file
  // system that discards freed blocks, waits for the disk to discard them), so the renames
  // would free the old files one after the other. Each old file is held open across the
  // renames instead and let go afterwards, all of them at once on the flush lanes.
  std::vector<int> replaced;
  for (const AtomicFile* file : files) {
    if (file == nullptr || file->existing_ == ExistingTarget::Refuse) continue;
    const int fd =
        ::openat(file->folder_fd_, file->target_name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) replaced.push_back(fd);
  }
  std::vector<std::pair<dev_t, ino_t>> folders;
  std::vector<int> folder_fds;
  for (AtomicFile* file : files) {
    if (file == nullptr) continue;
    if (auto moved = file->move_into_place(false); !moved) {
      discard_all();
      for (const int fd : folder_fds) ::fsync(fd);
      close_all(replaced);
      return moved;
    }
    struct stat info {};
    if (::fstat(file->folder_fd_, &info) != 0) {
      folder_fds.push_back(file->folder_fd_);  // unknown identity: flushed on its own
      continue;
    }
    const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
    if (std::find(folders.begin(), folders.end(), id) == folders.end()) {
      folders.push_back(id);
      folder_fds.push_back(file->folder_fd_);
    }
  }
  if (after_renames) after_renames();
  // As for a single commit, the files are in place whether or not these flushes succeed.
  // The first lane flushes the folders while the others let the old files go.
  const std::size_t closers = std::min(replaced.size(), kMaxFlushThreads - 1);
  run_flush_lanes(closers + 1, [&](std::size_t lane) {
    if (lane == 0) {
      for (const int fd : folder_fds) ::fsync(fd);
      return;
    }
    for (std::size_t i = lane - 1; i < replaced.size(); i += closers) ::close(replaced[i]);
  });
  return {};
}

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target,
                                                     std::span<const std::byte> bytes,
                                                     AtomicFileOptions options) {
  auto file = AtomicFile::create(target, std::move(options));
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace tunsel::platform::os
