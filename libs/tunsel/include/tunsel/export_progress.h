// The shared progress record of one running desktop export, as far as the render sinks touch
// it. Held by reference counting by the viewer, the export job and the status bar; every field
// is one atomic value, read and written with relaxed ordering and without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace tunsel {

struct ExportProgress {
  std::atomic<std::uint64_t> current_page{0};  // written by the job: 1-based page being processed
  std::atomic<std::uint64_t> page_total{0};    // read by the job: pages of the export
  std::atomic<std::uint32_t> fraction{0};      // written by the job: millionths done, 0..1000000
  std::atomic<bool> cancel_requested{false};   // set by the user interface
};

}  // namespace tunsel
