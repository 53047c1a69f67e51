#include "platform/os/same_file.h"

#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace tunsel::platform::os {
namespace {

// The components of a path as written, without empty and "." components.
std::vector<std::string> written_components(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    // A root and a separator-only component compare alike however many separators they had.
    parts.push_back(text.find_first_not_of('/') == std::string::npos ? "/" : text);
  }
  return parts;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool paths_refer_to_same_file(const std::filesystem::path& first,
                              const std::filesystem::path& second) {
  const auto first_id = file_identity(first);
  const auto second_id = file_identity(second);
  if (first_id && second_id) return *first_id == *second_id;
  // At most one of them exists: they can still be one name spelled two ways (an output that
  // is about to be created twice, a dangling link).
  if (first.native() == second.native()) return true;
  if (written_components(first) == written_components(second)) return true;
  std::error_code error;
  const auto first_canonical =
      std::filesystem::weakly_canonical(std::filesystem::absolute(first, error), error);
  if (error) return false;
  const auto second_canonical =
      std::filesystem::weakly_canonical(std::filesystem::absolute(second, error), error);
  if (error) return false;
  return first_canonical == second_canonical;
}

}  // namespace tunsel::platform::os
