#include "raster/spare_threads.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tunsel {
namespace {

// Rows are handed out once each, spread or not; without spare threads, or for a leaf of few
// rows, they stay on the calling thread, and the scope ends where its tile ends.
TEST(SpareThreads, RowsAreCoveredOnceAndStayHomeWithoutSpareThreads) {
  const auto run = [](std::uint32_t first, std::uint32_t last, bool& only_here) {
    std::vector<std::atomic<int>> seen(last);
    const std::thread::id here = std::this_thread::get_id();
    std::atomic<bool> elsewhere{false};
    spread_rows(first, last, 8, 2, [&](std::uint32_t y0, std::uint32_t y1) {
      if (std::this_thread::get_id() != here) elsewhere = true;
      for (std::uint32_t y = y0; y < y1; ++y) ++seen[y];
    });
    only_here = !elsewhere;
    for (std::uint32_t y = 0; y < last; ++y) EXPECT_EQ(seen[y].load(), y >= first ? 1 : 0) << y;
  };
  bool only_here = false;
  run(3, 200, only_here);
  EXPECT_TRUE(only_here) << "no scope: the calling thread alone";
  tbb::task_arena arena(4);
  {
    const SpareThreadScope scope(&arena);
    EXPECT_EQ(spare_thread_arena(), &arena);
    run(5, 12, only_here);
    EXPECT_TRUE(only_here) << "fewer rows than the least spread";
    run(0, 4000, only_here);
    {
      const SpareThreadScope inner(nullptr);
      run(0, 300, only_here);
      EXPECT_TRUE(only_here);
    }
    EXPECT_EQ(spare_thread_arena(), &arena);
  }
  EXPECT_EQ(spare_thread_arena(), nullptr);
}

}  // namespace
}  // namespace tunsel
