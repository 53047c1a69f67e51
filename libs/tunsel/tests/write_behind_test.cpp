/*
 * Checks that background write jobs run singly and in start order, that one failed job blocks
 * later ones, and that destroying the writer waits for its job. Jobs log their number in a plain
 * vector, read only after wait() or destruction has finished them.
 */
#include "separations/write_behind.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tunsel::separations {
namespace {

using namespace std::chrono_literals;

TEST(WriteBehind, JobsRunOneAfterAnotherInOrderAndAFailureStopsTheRest) {
  std::vector<int> done;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  const auto job = [&](int n, bool fail) {
    return [&, n, fail]() -> std::expected<void, CoreError> {
      // A non-zero old count means another job is still inside; the sleep widens the window for
      // catching that.
      if (running.fetch_add(1) != 0) overlapped = true;
      std::this_thread::sleep_for(2ms);
      done.push_back(n);
      running.fetch_sub(1);
      if (fail) return std::unexpected(CoreError{CoreError::Write{"disk full"}});
      return {};
    };
  };
  {
    WriteBehind writes;
    for (int n = 0; n < 5; ++n) ASSERT_TRUE(writes.start(job(n, false)));
    ASSERT_TRUE(writes.wait());
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4}));

    ASSERT_TRUE(writes.start(job(5, true)));  // its failure shows at the next call
    auto next = writes.start(job(6, false));
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().message(), CoreError{CoreError::Write{"disk full"}}.message());
    // The failure sticks: reporting it once does not clear it, so waiting and starting both keep
    // failing.
    EXPECT_FALSE(writes.wait());
    EXPECT_FALSE(writes.start(job(7, false)));
  }
  // Neither 6 nor 7 appears, so a refused job never runs.
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(overlapped);

  // The end waits for the job in flight.
  std::atomic<bool> finished{false};
  {
    WriteBehind writes;
    ASSERT_TRUE(writes.start([&]() -> std::expected<void, CoreError> {
      std::this_thread::sleep_for(20ms);
      finished = true;
      return {};
    }));
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace tunsel::separations
