// Whether two paths name the same file by their spelling: the same root and the same normal
// components; repeated separators and "." components do not count, drive letters compare
// without regard to case, every other character exactly.
#pragma once

#include <filesystem>

namespace tunsel::app {

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tunsel::app
