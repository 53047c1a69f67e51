// Files that only the current user may read or write: the folder and file of a secret that
// another user, or a link planted by one, must never see or redirect.
//
// POSIX: the folder is made with mode 0700 and must be a real folder (not a symbolic link)
// owned by the effective user; a wider mode is narrowed to 0700. A file is opened with
// O_NOFOLLOW, must be a regular file owned by the user with a single link, and gets mode 0600.
// Windows: the per-user profile folders already carry the user's own access list; the checks
// reduce to refusing reparse points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace tunsel::platform::os {

// Creates `folder` (and missing parents) and checks the last component as above.
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder);

// An open file that holds the exclusive single-instance lock: while this object lives, no
// other process can take the lock on the same file (POSIX flock; on Windows a handle that
// shares reading only). The operating system drops the lock when the process dies.
class LockedFile {
 public:
  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  // Truncates the file and writes `text` as its whole content.
  std::expected<void, std::string> replace_content(std::string_view text);

 private:
  friend struct LockedFileAccess;
  LockedFile() = default;
  std::intptr_t handle_ = -1;
};

// Another process holds the lock.
struct LockHeldElsewhere {};

// Opens (creating with mode 0600) and locks `path`; LockHeldElsewhere when another process
// holds it; an error text for a link, a file of another owner, or a system failure.
std::expected<std::variant<LockedFile, LockHeldElsewhere>, std::string> lock_private_file(
    const std::filesystem::path& path);

// Reads at most `limit` bytes of `path` without following a link, refusing a file that is
// not a regular file of the current user.
std::expected<std::string, std::string> read_private_file(const std::filesystem::path& path,
                                                          std::size_t limit);

}  // namespace tunsel::platform::os
