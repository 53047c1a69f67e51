/*
 * Keeps folders and files that belong to the effective user alone, and uses a locked file to let
 * one holder in at a time. ensure_private_folder() prepares the folder; lock_private_file() opens
 * or creates a file in it, checks it, and only then takes the lock. The returned LockedFile owns
 * the descriptor, and the lock lasts as long as that stays open. read_private_file() makes the
 * same ownership checks but takes no lock, so it can read a file while another process holds it.
 */
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/private_files.h"
#include "platform/os/process.h"

namespace tunsel::platform::os {

// Lets the free functions below wrap a raw descriptor in a LockedFile and get it back out.
struct LockedFileAccess {
  static LockedFile make(int fd) {
    LockedFile file;
    file.handle_ = fd;
    return file;
  }
  static int fd(const LockedFile& file) { return static_cast<int>(file.handle_); }
};

namespace {

std::string failure(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + system_error_text(error);
}

// A file the user's own process may trust: a regular file of the effective user with one
// name (a hard link planted by another user would have two).
std::expected<void, std::string> check_own_file(int fd, const std::filesystem::path& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(failure("cannot examine", path, errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(path.string() + " is not a regular file");
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(path.string() + " belongs to another user");
  }
  if (info.st_nlink != 1) return std::unexpected(path.string() + " has more than one name");
  return {};
}

int open_no_follow(const std::filesystem::path& path, int flags) {
  int fd = -1;
  do {
    // The mode counts only when O_CREAT makes a new file. O_NOFOLLOW looks at the last component
    // alone, so links in the parent folders are still followed.
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string open_failure(const std::filesystem::path& path, int error) {
  // O_NOFOLLOW answers ELOOP for a link in the last component.
  if (error == ELOOP) return path.string() + " is a symbolic link";
  return failure("cannot open", path, error);
}

}  // namespace

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error)
      return std::unexpected("cannot create " + folder.parent_path().string() + ": " +
                             error.message());
  }
  // A name that already exists is accepted for now; the checks below decide whether it will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(failure("cannot create", folder, errno));
  }
  struct stat info {};
  // With stat instead of lstat a link would be followed and the check for one could never match.
  if (::lstat(folder.c_str(), &info) != 0) {
    return std::unexpected(failure("cannot examine", folder, errno));
  }
  if (S_ISLNK(info.st_mode)) return std::unexpected(folder.string() + " is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + " is not a folder");
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(folder.string() + " belongs to another user");
  }
  // Any right for group or others triggers the change: 0755 & 077 is 055, so the mode becomes
  // 0700, while 0700 & 077 is 0 and is left alone.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(failure("cannot restrict", folder, errno));
  }
  return {};
}

LockedFile::LockedFile(LockedFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    // Closing the old descriptor also gives up the lock held through it.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::expected<void, std::string> LockedFile::replace_content(std::string_view text) {
  const int fd = LockedFileAccess::fd(*this);
  // The file is rewritten in place, since a new file renamed over it would not carry the lock.
  // Until the loop ends, a reader can see it empty or half written, and a failed write leaves it
  // so.
  if (::ftruncate(fd, 0) != 0)
    return std::unexpected("cannot truncate: " + system_error_text(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    // The explicit offset makes the text start at 0 on every call, whatever the descriptor's own
    // position is.
    const ssize_t n =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("cannot write: " + system_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::variant<LockedFile, LockHeldElsewhere>, std::string> lock_private_file(
    const std::filesystem::path& path) {
  const int fd = open_no_follow(path, O_RDWR | O_CREAT);
  if (fd < 0) return std::unexpected(open_failure(path, errno));
  // Owns the descriptor from here on, so every return below that does not hand it out closes it.
  LockedFile file = LockedFileAccess::make(fd);
  // Checks the open descriptor, not the path, so the file examined is the one that gets locked
  // even if the name changes meanwhile.
  if (auto own = check_own_file(fd, path); !own) return std::unexpected(own.error());
  // A file that existed before keeps its old mode through open, so it is narrowed here.
  if (::fchmod(fd, 0600) != 0) return std::unexpected(failure("cannot restrict", path, errno));
  int locked = -1;
  do {
    // The lock belongs to this opening of the file, so a second call for the same path is turned
    // away even within one process.
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Someone else holding the lock is an expected answer, so it is returned as a value and not as
    // an error.
    if (errno == EWOULDBLOCK) return LockHeldElsewhere{};
    return std::unexpected(failure("cannot lock", path, errno));
  }
  return file;
}

std::expected<std::string, std::string> read_private_file(const std::filesystem::path& path,
                                                          std::size_t limit) {
  const int fd = open_no_follow(path, O_RDONLY);
  if (fd < 0) return std::unexpected(open_failure(path, errno));
  // Used only to close the descriptor on every return; no lock is taken.
  LockedFile closer = LockedFileAccess::make(fd);
  if (auto own = check_own_file(fd, path); !own) return std::unexpected(own.error());
  // Sized for the most that may be read and cut to what came: with a limit of 4096, a file of 100
  // bytes gives 100. A longer file yields its first 4096 bytes, without an error.
  std::string text(limit, '\0');
  std::size_t done = 0;
  while (done < limit) {
    const ssize_t n = ::read(fd, text.data() + done, limit - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("cannot read", path, errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  return text;
}

}  // namespace tunsel::platform::os
#endif
