#include "tunsel-app/document_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tunsel::app {

std::expected<std::vector<std::uint8_t>, std::string> read_document_file(
    const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno ? errno : ENOENT)));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
  return bytes;
}

}  // namespace tunsel::app
