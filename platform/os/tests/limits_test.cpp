// Each bound of the OS layer, reached by a small input.
#include "platform/os/limits.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/os/atomic_file.h"

namespace {

// While set, every exclusive create answers that the name is taken, as if each random
// temporary name clashed with a file already there.
std::atomic<bool> names_taken{false};
std::atomic<int> exclusive_creates{0};

}  // namespace

// The test program's own openat stands in for the C library's (a definition in the program
// wins over the shared library's), so that a clash can be made on every attempt.
extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (names_taken && (flags & O_EXCL) != 0) {
    ++exclusive_creates;
    errno = EEXIST;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, dirfd, path, flags, mode));
}

namespace tunsel::platform::os {
namespace {

TEST(OsLimits, TemporaryNamesAreTriedAFixedNumberOfTimes) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tunsel-os-limits-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  names_taken = true;
  auto file = AtomicFile::create(folder / "out.bin");
  names_taken = false;
  EXPECT_EQ(exclusive_creates.load(), kTemporaryNameAttempts);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().error_number, EEXIST);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tunsel::platform::os
