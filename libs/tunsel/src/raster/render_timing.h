// Timing of the render phases, written to standard error when TUNSEL_TIMING is set.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tunsel {

// On only when the environment variable TUNSEL_TIMING exists
// (any value, the empty one included); looked up once per render.
bool timing_enabled();
std::optional<std::chrono::steady_clock::time_point> timing_start(bool on);
double timing_elapsed_secs(const std::optional<std::chrono::steady_clock::time_point>& start);

// "tunsel timing: tiles {} ms, assemble {} ms, sink {} ms ({} bands per batch)\n", the phase
// sums in whole milliseconds.
std::string format_timing_line(double tiles_secs, double assemble_secs, double sink_secs,
                               std::uint32_t bands_per_batch);

}  // namespace tunsel
