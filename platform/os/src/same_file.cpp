#include "platform/os/same_file.h"

#include <sys/stat.h>
#include <system_error>

namespace tunsel::platform::os {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto id_a = file_identity(a);
  const auto id_b = file_identity(b);
  if (id_a && id_b) return *id_a == *id_b;
  // At most one of them exists: they can still be one name spelled two ways (an output that
  // is about to be created twice, a dangling link).
  std::error_code error;
  const auto canonical_a =
      std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
  if (error) return false;
  const auto canonical_b =
      std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
  if (error) return false;
  return canonical_a == canonical_b;
}

}  // namespace tunsel::platform::os
