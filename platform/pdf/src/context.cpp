#include "context.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>

#include "allocation_budget.h"
#include "guard.h"
#include "warning_routing.h"

namespace tunsel::platform::pdf::detail {
namespace {

// The reader takes its allocation lock for every allocation, every free and every count of
// a shared object, more than a million times for a long document, and holds it for a few
// dozen nanoseconds: a thread that finds it taken spins briefly for it before it sleeps,
// where sleeping at once cost a switch of threads each time.
class ShortLock {
 public:
  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      int expected = 0;
      if (state_.load(std::memory_order_relaxed) == 0 &&
          state_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        return;
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2);
  }
  void unlock() {
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

 private:
  static constexpr int kSpins = 100;  // about a microsecond or two
  std::atomic<int> state_{0};         // 0 free, 1 taken, 2 taken and a thread may sleep on it
};

std::array<ShortLock, FZ_LOCK_MAX>& lock_table() {
  static std::array<ShortLock, FZ_LOCK_MAX> locks;
  return locks;
}

void lock_one(void* /*user*/, int lock) { lock_table()[static_cast<std::size_t>(lock)].lock(); }
void unlock_one(void* /*user*/, int lock) { lock_table()[static_cast<std::size_t>(lock)].unlock(); }

void install_sinks(fz_context* ctx) {
  fz_set_warning_callback(ctx, route_warning, nullptr);
  fz_set_error_callback(ctx, route_error, nullptr);
}

std::int64_t usable_size(void* block) {
#ifdef _WIN32
  return static_cast<std::int64_t>(_msize(block));
#else
  return static_cast<std::int64_t>(malloc_usable_size(block));
#endif
}

// MuPDF's allocations, counted against the thread's allocation budget when one is in scope.
void* budget_malloc(void* /*user*/, size_t size) {
  ScopedAllocationBudget* budget = current_allocation_budget();
  if (budget != nullptr && !budget->fits(size)) return nullptr;
  void* block = std::malloc(size);
  if (budget != nullptr && block != nullptr) budget->add(usable_size(block));
  return block;
}

void* budget_realloc(void* /*user*/, void* old, size_t size) {
  ScopedAllocationBudget* budget = current_allocation_budget();
  if (budget == nullptr) return std::realloc(old, size);
  const std::int64_t before = old != nullptr ? usable_size(old) : 0;
  if (static_cast<std::int64_t>(size) > before &&
      !budget->fits(size - static_cast<std::uint64_t>(before)))
    return nullptr;
  void* block = std::realloc(old, size);
  if (block != nullptr) budget->add(usable_size(block) - before);
  if (block == nullptr && size == 0) budget->add(-before);
  return block;
}

void budget_free(void* /*user*/, void* block) {
  ScopedAllocationBudget* budget = current_allocation_budget();
  if (budget != nullptr && block != nullptr) budget->add(-usable_size(block));
  std::free(block);
}

// The base context lives for the whole process: clones made by any thread refer to it.
fz_context* base_context() {
  static fz_context* base = [] {
    static fz_locks_context locks{nullptr, lock_one, unlock_one};
    static fz_alloc_context alloc{nullptr, budget_malloc, budget_realloc, budget_free};
    fz_context* ctx = fz_new_context(&alloc, &locks, FZ_STORE_DEFAULT);
    if (ctx != nullptr) {
      install_sinks(ctx);
    }
    return ctx;
  }();
  return base;
}

struct ThreadContext {
  fz_context* ctx = nullptr;
  ThreadContext() {
    fz_context* base = base_context();
    if (base == nullptr) return;
    ctx = fz_clone_context(base);
    if (ctx != nullptr) install_sinks(ctx);
  }
  ~ThreadContext() {
    if (ctx != nullptr) fz_drop_context(ctx);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
};

}  // namespace

fz_context* thread_context() {
  thread_local ThreadContext holder;
  return holder.ctx;
}

PdfError caught_error(fz_context* ctx) {
  const char* text = fz_caught_message(ctx);
  PdfError error;
  error.kind = fz_caught(ctx) == FZ_ERROR_MEMORY ? PdfErrorKind::NoMemory : PdfErrorKind::Failed;
  error.message = text != nullptr ? text : "unknown error";
  return error;
}

PdfError no_context_error() {
  return PdfError{PdfErrorKind::Failed, "cannot create the PDF reader context"};
}

}  // namespace tunsel::platform::pdf::detail
