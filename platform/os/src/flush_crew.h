// A few threads kept for the whole process to flush files on. Every page of a long export
// flushes its files at the same time so that the file system folds the flushes into one
// journal commit; starting and ending threads for that on every page would cost more than
// keeping them.
#pragma once

#include <cstddef>
#include <functional>

namespace tunsel::platform::os {

inline constexpr std::size_t kMaxFlushThreads = 16;

// Runs `lane(i)` once for every i < lanes, at most kMaxFlushThreads at the same time, and
// returns when all ran. The calling thread runs lanes too, and every lane no crew thread has
// taken yet, so a crew busy with other callers, or one that cannot start a thread, only makes
// the caller do more of its own lanes.
void run_flush_lanes(std::size_t lanes, const std::function<void(std::size_t)>& lane);

// Hands `work` to a crew thread and returns at once; false, with `work` not run, when the
// crew has no thread and none can be started.
bool run_flush_behind(std::function<void()> work);

}  // namespace tunsel::platform::os
