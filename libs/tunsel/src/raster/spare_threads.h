// The threads of the pool that a render leaves without a tile: a page that renders on fewer
// workers than the pool has threads (its renderers' memory is budgeted) still lets painters
// that work pixel by pixel, with no scratch of a renderer's size, spread rows over the rest.
#pragma once

#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace tunsel {

// The arena whose threads this thread's tiles may spread rows over, for as long as it lives;
// null for none. Set around each tile by the render driver, restored when it ends.
class SpareThreadScope {
 public:
  explicit SpareThreadScope(tbb::task_arena* arena);
  ~SpareThreadScope();
  SpareThreadScope(const SpareThreadScope&) = delete;
  SpareThreadScope& operator=(const SpareThreadScope&) = delete;

 private:
  tbb::task_arena* previous_;
};

// The arena set for this thread's tile, or null.
tbb::task_arena* spare_thread_arena();

// Calls rows(y0, y1) over ranges that cover [first, last) once each: on this thread alone
// when there are no spare threads or fewer than `least` rows, else in ranges of `grain` rows
// at least, on the spare threads and this one, which takes no other work while it waits.
template <typename Rows>
void spread_rows(std::uint32_t first, std::uint32_t last, std::uint32_t least, std::uint32_t grain,
                 const Rows& rows) {
  tbb::task_arena* arena = spare_thread_arena();
  if (arena == nullptr || last < first + least) {
    rows(first, last);
    return;
  }
  arena->execute([&] {
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(
          tbb::blocked_range<std::uint32_t>(first, last, grain),
          [&](const tbb::blocked_range<std::uint32_t>& r) { rows(r.begin(), r.end()); });
    });
  });
}

}  // namespace tunsel
