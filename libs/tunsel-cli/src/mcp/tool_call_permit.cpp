/*
 * One process-wide atomic flag backs the permit: try_take flips it from false to true, and
 * release, which the destructor also runs, flips it back.
 */
#include "tool_call_permit.h"

#include <atomic>

namespace tunsel::cli::mcp {
namespace {

std::atomic<bool>& permit_taken() {
  static std::atomic<bool> taken{false};
  return taken;
}

}  // namespace

std::optional<ToolCallPermit> ToolCallPermit::try_take() {
  bool expected = false;
  if (!permit_taken().compare_exchange_strong(expected, true, std::memory_order_acquire))
    return std::nullopt;
  ToolCallPermit permit;
  permit.held_ = true;
  return permit;
}

// The source stops holding, so its destructor leaves the flag set for the new owner.
ToolCallPermit::ToolCallPermit(ToolCallPermit&& other) noexcept : held_(other.held_) {
  other.held_ = false;
}

void ToolCallPermit::release() {
  if (!held_) return;
  held_ = false;
  permit_taken().store(false, std::memory_order_release);
}

}  // namespace tunsel::cli::mcp
