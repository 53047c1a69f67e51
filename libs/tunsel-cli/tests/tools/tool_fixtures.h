// Paths of the tool command tests' input files and a scratch folder removed after each test.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tunsel::cli::testing {

inline std::string tool_fixture(const std::string& name) {
  return std::string(TUNSEL_FIXTURES_DIR) + "/tools/" + name;
}

// A profile the setup script installs (icc-profiles-free, and Ghostscript's under ghostscript/).
inline std::string system_profile(const std::string& name) {
  return std::string(TUNSEL_ICC_DIR) + "/" + name;
}

// A fresh empty folder for the test, removed again at its end.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("tunsel-tools-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tunsel::cli::testing
