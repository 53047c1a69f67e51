#include "heap_reuse.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <sys/mman.h>
#include <unistd.h>

#include <malloc.h>
#include <tbb/task_scheduler_observer.h>
#endif

namespace tunsel::dev {

#if defined(__GLIBC__)
namespace {

// A thread's heap grows by what each allocation lacks, one system call at a time, and every
// such call stops the page faults of all the other threads for its length. Each pool thread
// grows its heap once by this much when it first joins the pool (address space only: nothing
// is touched, and the trim threshold keeps it).
constexpr std::size_t kThreadHeapReserve = std::size_t{24} << 20;

class ThreadHeapGrowth final : public tbb::task_scheduler_observer {
 public:
  ThreadHeapGrowth() { observe(true); }
  void on_scheduler_entry(bool /*is_worker*/) override {
    void* block = std::malloc(kThreadHeapReserve);
    // Kept from being optimised away with its free: the growth is what the block is for.
    asm volatile("" : : "g"(block) : "memory");
    std::free(block);
  }
};

// Never destroyed: it watches the pool until the program ends (the pool's record of an
// observer ended at exit is left behind unfreed). Held where a leak check sees it.
void grow_thread_heaps_at_once() {
  [[maybe_unused]] static ThreadHeapGrowth* volatile growth = new ThreadHeapGrowth;
}

}  // namespace
#endif

bool runs_pages_in_lanes(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  if (args[0] == "tool") {
    return args.size() > 1 && (args[1] == "render_separations" || args[1] == "ink_coverage");
  }
  if (args[0] != "separations" && args[0] != "coverage") return false;
  return std::find(args.begin(), args.end(), "--page") == args.end();
}

void prepare_heap_for_renders(bool many_pages) {
#if defined(__GLIBC__)
  // A refused setting leaves the library's own default, which is only slower.
  // 32 MiB is the largest mapping threshold the library takes.
  (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 1 << 30);
  if (many_pages) {
    grow_thread_heaps_at_once();
    return;
  }
  // Other threads' arenas are mappings of their own that the advice below does not reach.
  (void)mallopt(M_ARENA_MAX, 1);

  // Grow the heap once by the reserve (address space only: nothing is touched) and advise
  // huge pages for it. The probe is larger than any free space the heap can hold this early,
  // so that the heap has to grow for it. The growth is read from the break itself, so a heap
  // that could not grow (the probe then came from a mapping) is simply not advised.
  constexpr int kReserve = 256 << 20;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  (void)mallopt(M_TOP_PAD, kReserve);
  void* probe = std::malloc(8 << 20);
  // Kept from being optimised away with its free: the growth is what the probe is for.
  asm volatile("" : : "g"(probe) : "memory");
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::free(probe);
  (void)mallopt(M_TOP_PAD, 128 << 10);  // the library's default
  const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
  if (before != static_cast<std::uintptr_t>(-1) && after > from) {
    (void)madvise(reinterpret_cast<void*>(from), after - from, MADV_HUGEPAGE);
  }
#endif
}

}  // namespace tunsel::dev
