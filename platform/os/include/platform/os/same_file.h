// Whether two paths name the same file, decided by what they are and not by how they are
// spelled: "out.pdf", "./out.pdf", a symbolic link to it and a hard link of it all name the
// same file as "out.pdf".
#pragma once

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace tunsel::platform::os {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Device and inode of the file `path` names (links followed); absent when it does not exist
// or cannot be examined.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// True when both paths exist and are the same file (same device and inode), or, when either
// does not exist, when their canonical forms (links resolved as far as they exist, "." and
// ".." removed) are equal.
bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tunsel::platform::os
