/*
 * Compares two paths by their text alone, without touching the disk, so links are not followed and
 * ".." is not resolved.
 */
#include "tunsel-app/paths_equal.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace tunsel::app {
namespace {

std::vector<std::filesystem::path> normal_components(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : p.relative_path()) {
    // Dropping these parts makes "a/./b/" equal to "a/b", since a trailing separator yields an
    // empty last part.
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

// Letter case is ignored for the root name only, so "C:" equals "c:" while folder names must match
// exactly.
bool same_root_name(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  return same_root_name(a.root_name().string(), b.root_name().string()) &&
         a.root_directory() == b.root_directory() && normal_components(a) == normal_components(b);
}

}  // namespace tunsel::app
