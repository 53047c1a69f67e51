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

// Whether writing to one path would write the file the other names: the rule every command
// that must never overwrite its input applies to its outputs. Two paths that both exist name
// one file when they have the same device and inode (a symbolic or hard link of the input is
// the input). When either does not exist, they name one file when they are the same bytes,
// the same components as written ("a//b/./c" is "a/b/c"; letter case counts), or the same
// absolute path once the links of the part that exists are resolved and "." and ".."
// removed (an output about to be created, spelled two ways).
bool paths_refer_to_same_file(const std::filesystem::path& first,
                              const std::filesystem::path& second);

}  // namespace tunsel::platform::os
