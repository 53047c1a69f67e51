/*
 * Times phases through an optional start: with timing off no clock is read and the elapsed time is
 * 0, so a caller can run the same calls either way.
 */
#include "raster/render_timing.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace tunsel {

bool timing_enabled() { return std::getenv("TUNSEL_TIMING") != nullptr; }

std::optional<std::chrono::steady_clock::time_point> timing_start(bool on) {
  if (!on) return std::nullopt;
  return std::chrono::steady_clock::now();
}

double timing_elapsed_secs(const std::optional<std::chrono::steady_clock::time_point>& start) {
  if (!start) return 0.0;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - *start)
                      .count();
  // Whole seconds and the remainder are converted apart, then added: 2500000000 ns gives 2 + 0.5 =
  // 2.5.
  return static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
}

std::string format_timing_line(double tiles_secs, double assemble_secs, double sink_secs,
                               std::uint32_t bands_per_batch) {
  // Rounds to the nearest millisecond, so 0.0016 s prints as 2.
  auto ms = [](double secs) { return static_cast<long long>(std::llround(secs * 1000.0)); };
  return fmt::format(
      "tunsel timing: tiles {} ms, assemble {} ms, sink {} ms ({} bands per batch)\n",
      ms(tiles_secs), ms(assemble_secs), ms(sink_secs), bands_per_batch);
}

}  // namespace tunsel
