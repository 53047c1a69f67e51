// Reading a document file whole, as the viewer and the bench open it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tunsel::app {

// What tells one state of a file from another: a file replaced under the same name has another
// identity, and one rewritten in place another size or modification time.
struct DocumentFileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const DocumentFileStamp&, const DocumentFileStamp&) = default;
};

// The file's stamp now; nothing when it cannot be examined.
std::optional<DocumentFileStamp> document_file_stamp(const std::filesystem::path& path);

// The file's bytes, or the system's text for why it cannot be read ("No such file or
// directory").
std::expected<std::vector<std::uint8_t>, std::string> read_document_file(
    const std::filesystem::path& path);

}  // namespace tunsel::app
