// Reading a whole small file, with a bound on what is read, telling a missing file apart
// from one that cannot be read.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace tunsel::platform::os {

struct ReadFailure {
  bool missing = false;  // the file does not exist
  std::string reason;    // the system's text ("Is a directory", …)
};

// At most `limit` bytes from the start of the file (links followed).
std::expected<std::string, ReadFailure> read_file_prefix(const std::filesystem::path& path,
                                                         std::size_t limit);

}  // namespace tunsel::platform::os
