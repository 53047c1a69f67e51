/*
 * Takes a file's identity stamp from a single stat call and reads a whole file into memory;
 * failures come back as an empty optional or as the system's error text.
 */
#include "tunsel-app/document_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace tunsel::app {

std::optional<DocumentFileStamp> document_file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // The widening cast precedes the multiplication: 2 s and 5 ns give 2000000005.
  return DocumentFileStamp{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::expected<std::vector<std::uint8_t>, std::string> read_document_file(
    const std::filesystem::path& path) {
  // Cleared so a leftover errno isn't reported; ENOENT or EIO stands in when the stream sets none.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno ? errno : ENOENT)));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
  return bytes;
}

}  // namespace tunsel::app
