#include "platform/os/open_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>
#include <sys/resource.h>

namespace tunsel::platform::os {
namespace {

// The soft limit goes up to the hard one (at most 65536) and never down.
TEST(OpenFiles, TheLimitRisesToWhatTheSystemAllows) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_cur == RLIM_INFINITY) GTEST_SKIP() << "no limit of open files to raise";
  rlimit lowered{std::min<rlim_t>(before.rlim_cur, 256), before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  const std::uint64_t allowed = allow_many_open_files();
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  const rlim_t expected = std::min<rlim_t>(before.rlim_max, 65536);
  EXPECT_EQ(after.rlim_cur, expected);
  EXPECT_EQ(allowed, expected);
  EXPECT_EQ(after.rlim_max, before.rlim_max);

  // Already higher: left as it is.
  EXPECT_EQ(allow_many_open_files(), expected);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
}

}  // namespace
}  // namespace tunsel::platform::os
#endif
