// The pieces of the self-test run that need no window: the zoom ladder, the summary of the
// pan timings, and the process-wide counters that its reports print.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tunsel::app {

// The first ladder value strictly above z × 1.001, or 64 when none is.
double zoom_ladder_step_up(double zoom);

// "mean {:.2} ms, median {:.2}, 95% {:.2}, max {:.2}" of the samples (sorted on the way).
std::string pan_timing_summary(std::vector<double> samples_ms);

// Counted in every mode; only ever incremented.
struct SelfTestCounters {
  std::atomic<std::uint64_t> draw_count{0};          // element trees built for a frame
  std::atomic<std::uint64_t> renders_done_count{0};  // overview images stored
  std::atomic<std::uint64_t> view_build_nanos{0};    // time spent building them
};

SelfTestCounters& self_test_counters();

// "self-test: FAILED: no frame with the image after 30 s ({} draws, {} renders done)".
std::string self_test_timeout_line();

}  // namespace tunsel::app
