/*
 * Pauses an export between bands through atomics in ExportProgress. hold_export_bands stores a
 * deadline on the steady clock, and wait_out_export_hold sleeps until that deadline passes, a
 * cancel is requested or the longest hold is used up.
 */
#include "tunsel/export_progress.h"

#include <thread>

namespace tunsel {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

void hold_export_bands(ExportProgress& progress, std::chrono::milliseconds span) {
  progress.hold_until_ms.store(now_ms() + span.count(), std::memory_order_relaxed);
}

void wait_out_export_hold(ExportProgress& progress) {
  const std::int64_t start = now_ms();
  for (;;) {
    if (progress.cancel_requested.load(std::memory_order_relaxed)) return;
    const std::int64_t now = now_ms();
    // The deadline is read again on each turn, so a new hold can lengthen the wait, but never past
    // kLongestExportHold from `start`.
    const std::int64_t until = std::min(progress.hold_until_ms.load(std::memory_order_relaxed),
                                        start + kLongestExportHold.count());
    if (now >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(until - now, 5)));
  }
}

}  // namespace tunsel
