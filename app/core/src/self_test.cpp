/*
 * Small helpers for the self-test: zoom steps, a summary of pan timings, and the timeout message
 * built from shared counters.
 */
#include "tunsel-app/self_test.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace tunsel::app {

double zoom_ladder_step_up(double zoom) {
  constexpr std::array<double, 18> kLadder{0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 1,  1.25, 1.5,
                                           2,   3,    4,    6,   8,    12,   16, 32,   64};
  for (double step : kLadder) {
    // The 0.1% margin stops rounding from repeating a step: from 0.9995 the limit is about 1.0005,
    // so the result is 1.25 and not 1.
    if (step > zoom * 1.001) return step;
  }
  return 64;
}

std::string pan_timing_summary(std::vector<double> samples_ms) {
  std::sort(samples_ms.begin(), samples_ms.end());
  double sum = 0;
  for (double v : samples_ms) sum += v;
  // Avoids dividing zero by zero when there are no samples.
  const double count = samples_ms.empty() ? 1.0 : static_cast<double>(samples_ms.size());
  const auto at = [&](double q) {
    // Rounds down without interpolating: for 20 samples, 0.95 × 19 = 18.05 picks index 18.
    const double index = std::trunc(q * (static_cast<double>(samples_ms.size()) - 1));
    if (!(index >= 0) || index >= static_cast<double>(samples_ms.size())) return 0.0;
    return samples_ms[static_cast<std::size_t>(index)];
  };
  return fmt::format("mean {:.2f} ms, median {:.2f}, 95% {:.2f}, max {:.2f}", sum / count, at(0.5),
                     at(0.95), at(1.0));
}

SelfTestCounters& self_test_counters() {
  // Created on first use and shared by all callers.
  static SelfTestCounters counters;
  return counters;
}

std::string self_test_timeout_line() {
  const SelfTestCounters& c = self_test_counters();
  return fmt::format(
      "self-test: FAILED: no frame with the image after 30 s ({} draws, {} renders done)",
      c.draw_count.load(), c.renders_done_count.load());
}

}  // namespace tunsel::app
