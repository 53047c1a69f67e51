#include "platform/os/free_memory.h"

#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

#if defined(__GLIBC__)
// Resident pages of this process, from /proc/self/statm.
long resident_pages() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident;
}

// Many small blocks freed with a few kept among them: the allocator cannot shrink its heap
// from the top, so the freed pages stay resident until they are handed back.
TEST(FreeMemory, FreedPagesBetweenLiveBlocksGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator keeps the pages it was given";
#endif
  constexpr std::size_t kBlocks = 64 * 1024;
  constexpr std::size_t kBlock = 1000;
  std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
  for (auto& b : blocks) {
    b = std::make_unique<char[]>(kBlock);
    b[0] = 1;
    for (std::size_t i = 0; i < kBlock; i += 256) b[i] = 1;
  }
  for (std::size_t i = 0; i < kBlocks; ++i) {
    if (i % 256 != 0) blocks[i].reset();
  }
  const long before = resident_pages();
  EXPECT_TRUE(tunsel::platform::os::return_free_memory());
  const long after = resident_pages();
  // About 64 MB were freed; most of their pages leave.
  EXPECT_LT(after, before - (kBlocks * kBlock / 4096) / 2) << before << " -> " << after;
}

// A big block freed after a bigger one: the allocator's own rule would have raised its bound
// for blocks of their own past both, and kept the second in its heap once freed.
TEST(FreeMemory, ABigBlockGoesBackWhenFreedInACompactAllocator) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator keeps the pages it was given";
#endif
  ASSERT_TRUE(tunsel::platform::os::keep_allocator_compact());
  constexpr std::size_t kBig = 16 << 20, kBlock = 8 << 20;
  auto touched = [](std::size_t size) {
    auto block = std::make_unique<char[]>(size);
    for (std::size_t i = 0; i < size; i += 4096) block[i] = 1;
    return block;
  };
  touched(kBig).reset();
  auto block = touched(kBlock);
  const long before = resident_pages();
  block.reset();
  const long after = resident_pages();
  EXPECT_GT(before - after, static_cast<long>(kBlock / 4096) * 9 / 10) << before << " -> " << after;
}
#endif

}  // namespace
