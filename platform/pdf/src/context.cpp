#include "context.h"

#include <array>
#include <mutex>

#include "guard.h"
#include "warning_routing.h"

namespace tunsel::platform::pdf::detail {
namespace {

std::array<std::mutex, FZ_LOCK_MAX>& lock_table() {
  static std::array<std::mutex, FZ_LOCK_MAX> mutexes;
  return mutexes;
}

void lock_one(void* /*user*/, int lock) { lock_table()[static_cast<std::size_t>(lock)].lock(); }
void unlock_one(void* /*user*/, int lock) { lock_table()[static_cast<std::size_t>(lock)].unlock(); }

void install_sinks(fz_context* ctx) {
  fz_set_warning_callback(ctx, route_warning, nullptr);
  fz_set_error_callback(ctx, route_error, nullptr);
}

// The base context lives for the whole process: clones made by any thread refer to it.
fz_context* base_context() {
  static fz_context* base = [] {
    static fz_locks_context locks{nullptr, lock_one, unlock_one};
    fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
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
  error.kind = PdfErrorKind::Failed;
  error.message = text != nullptr ? text : "unknown error";
  return error;
}

PdfError no_context_error() {
  return PdfError{PdfErrorKind::Failed, "cannot create the PDF reader context"};
}

}  // namespace tunsel::platform::pdf::detail
