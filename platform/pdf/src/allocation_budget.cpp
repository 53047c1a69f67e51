/*
 * Budgets nest as a per-thread stack: construction makes one current and destruction restores the
 * outer one, so scopes must end in reverse order.
 */
#include "allocation_budget.h"

namespace tunsel::platform::pdf::detail {
namespace {

thread_local ScopedAllocationBudget* current = nullptr;

}  // namespace

ScopedAllocationBudget::ScopedAllocationBudget(std::uint64_t bytes)
    : limit_(bytes), outer_(current) {
  current = this;
}

ScopedAllocationBudget::~ScopedAllocationBudget() { current = outer_; }

bool ScopedAllocationBudget::fits(std::uint64_t bytes) {
  const std::uint64_t held = held_ > 0 ? static_cast<std::uint64_t>(held_) : 0;
  // Subtracting avoids a wrapping sum: limit 100, held 70, bytes 40 gives 70 > 60, refused.
  if (bytes > limit_ || held > limit_ - bytes) {
    exceeded_ = true;
    return false;
  }
  return true;
}

ScopedAllocationBudget* current_allocation_budget() { return current; }

}  // namespace tunsel::platform::pdf::detail
