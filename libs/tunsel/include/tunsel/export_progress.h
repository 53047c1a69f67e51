// The shared progress record of one running desktop export, as far as the render sinks touch
// it. Held by reference counting by the viewer, the export job and the status bar; every field
// is one atomic value, read and written with relaxed ordering and without a lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace tunsel {

struct ExportProgress {
  std::atomic<std::uint64_t> current_page{0};  // written by the job: 1-based page being processed
  std::atomic<std::uint64_t> page_total{0};    // read by the job: pages of the export
  std::atomic<std::uint32_t> fraction{0};      // written by the job: millionths done, 0..1000000
  std::atomic<bool> cancel_requested{false};   // set by the user interface
  std::atomic<bool> done{false};               // set by the job as its last act
  // Set by the user interface while the user moves the view: until then (steady-clock
  // milliseconds) the job waits after each band; 0 for none.
  std::atomic<std::int64_t> hold_until_ms{0};
};

// The longest a band waits for one hold: an export that the view keeps holding still moves
// on by a band each time.
inline constexpr std::chrono::milliseconds kLongestExportHold{2000};

// Holds the export's bands for `span` from now. The window's frames and the view's own
// renders then do not share the cores and the memory bandwidth with the export while the
// user pans or zooms; the export goes on once the view has been still for `span`.
void hold_export_bands(ExportProgress& progress, std::chrono::milliseconds span);

// Waits while a hold lasts, at most kLongestExportHold, and no longer once the user asked to
// cancel.
void wait_out_export_hold(ExportProgress& progress);

// The share of the export done after a band of a page, in millionths: (pages done + the
// page's part) / max(page total, 1) × 1000000, the page's part being
// min(1, band end row / max(page height, 1)); truncated within 0..4294967295.
inline std::uint32_t export_fraction(std::uint64_t pages_done, std::uint64_t band_end_row,
                                     std::uint32_t page_height, std::uint64_t page_total) {
  const double page_part =
      std::min(1.0, static_cast<double>(band_end_row) /
                        static_cast<double>(std::max<std::uint32_t>(page_height, 1)));
  const double value = (static_cast<double>(pages_done) + page_part) /
                       static_cast<double>(std::max<std::uint64_t>(page_total, 1)) * 1000000.0;
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// What a band sink of a desktop export does after each band: stores the fraction and the
// current page (pages done + 1), waits out a hold of the view and answers whether the user
// asked to cancel.
inline bool report_band_progress(ExportProgress& progress, std::uint64_t pages_done,
                                 std::uint64_t band_end_row, std::uint32_t page_height) {
  const std::uint64_t total = progress.page_total.load(std::memory_order_relaxed);
  progress.fraction.store(export_fraction(pages_done, band_end_row, page_height, total),
                          std::memory_order_relaxed);
  progress.current_page.store(pages_done + 1, std::memory_order_relaxed);
  wait_out_export_hold(progress);
  return progress.cancel_requested.load(std::memory_order_relaxed);
}

}  // namespace tunsel
