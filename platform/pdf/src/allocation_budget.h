// A budget for what MuPDF allocates on one thread while a decoder runs (private to
// platform/pdf).
//
// Every MuPDF context allocates through the hooks of context.cpp. While a budget is in scope,
// the hooks of its thread count the bytes MuPDF holds beyond what it held when the budget began
// and refuse an allocation past the budget; the decoder then fails as if memory ran out, and
// the caller skips what it was decoding.
#pragma once

#include <cstdint>

namespace tunsel::platform::pdf::detail {

class ScopedAllocationBudget {
 public:
  explicit ScopedAllocationBudget(std::uint64_t bytes);
  ~ScopedAllocationBudget();
  ScopedAllocationBudget(const ScopedAllocationBudget&) = delete;
  ScopedAllocationBudget& operator=(const ScopedAllocationBudget&) = delete;

  // True once an allocation was refused.
  bool exceeded() const { return exceeded_; }

  // For the hooks: whether `bytes` more may be held (false marks the budget exceeded), and a
  // change of what is held.
  bool fits(std::uint64_t bytes);
  void add(std::int64_t bytes) { held_ += bytes; }

 private:
  std::uint64_t limit_;
  std::int64_t held_ = 0;  // may go below 0: blocks from before the budget are freed too
  bool exceeded_ = false;
  ScopedAllocationBudget* outer_;
};

// The budget in force on this thread, or null.
ScopedAllocationBudget* current_allocation_budget();

}  // namespace tunsel::platform::pdf::detail
