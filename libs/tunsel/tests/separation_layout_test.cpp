/*
 * Checks the rules for output file names, the switch to BigTIFF and the progress fraction as plain
 * functions of their arguments, then the hold that pauses an export. The hold test runs a band on
 * its own thread, because the report blocks until the main thread raises the cancel flag in the
 * shared ExportProgress.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tunsel/export_progress.h"
#include "tunsel/separations.h"

namespace tunsel {
namespace {

TEST(SeparationLayout, FileNamesNeverCarrySpotNames) {
  ColorantTable table;
  const auto spot = table.find_or_add_colorant("../../etc/PANTONE 485 C", {0, 1, 1, 0});
  ASSERT_TRUE(spot);
  EXPECT_EQ(separation_file_name(table[0], 0), "Cyan.tif");
  EXPECT_EQ(separation_file_name(table[3], 0), "Black.tif");
  EXPECT_EQ(separation_file_name(table[*spot], 1), "spot-1.tif");
  EXPECT_EQ(separation_file_name(table[*spot], 12), "spot-12.tif");
}

TEST(SeparationLayout, BigTiffExactlyAtTheThresholds) {
  struct Case {
    std::uint32_t width, height, samples;
    bool bigtiff;
  };
  // 65536 × 63520 × 1 and 65536 × 15880 × 4 are both 4162846720 bytes: the byte count decides, and
  // the switch comes below 4 GiB.
  const Case cases[] = {
      {65536, 63520, 1, true},
      {65536, 63519, 1, false},
      {65536, 15880, 4, true},
      {65536, 15879, 4, false},
      {1, 1, 1, false},
      {4294967295u, 4294967295u, 4, true},  // no overflow at the largest page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needs_bigtiff(c.width, c.height, c.samples), c.bigtiff)
        << c.width << " x " << c.height << " x " << c.samples;
  }
}

TEST(SeparationLayout, ExportFractionStaysWithinItsPage) {
  // Page 3 of 5: every value lies between 400000 and 600000.
  for (std::uint64_t row = 0; row <= 1200; row += 100) {
    // The page index counts from 0. Rows 1100 and 1200 lie past the height of 1000 and must be
    // clamped to the page's end.
    const std::uint32_t f = export_fraction(2, row, 1000, 5);
    EXPECT_GE(f, 400000u);
    EXPECT_LE(f, 600000u);
  }
  EXPECT_EQ(export_fraction(2, 600, 1200, 10), 250000u);
  EXPECT_EQ(export_fraction(0, 10, 0, 0), 1000000u);  // zero height and total count as 1
}

TEST(ExportHold, ABandWaitsOutTheHoldAndACancelEndsIt) {
  ExportProgress progress;
  progress.page_total = 1;
  EXPECT_FALSE(report_band_progress(progress, 0, 10, 100));  // no hold: nothing waits

  hold_export_bands(progress, std::chrono::hours(1));
  std::atomic<bool> cancel_sent{false};
  bool returned_after_cancel = false;
  bool answered_cancel = false;
  std::thread band([&] {
    answered_cancel = report_band_progress(progress, 0, 20, 100);
    returned_after_cancel = cancel_sent.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Set before the cancel request, so that a band released by the request finds it true.
  cancel_sent = true;
  progress.cancel_requested = true;
  band.join();
  EXPECT_TRUE(returned_after_cancel);
  EXPECT_TRUE(answered_cancel);
  EXPECT_EQ(progress.fraction, 200000u);  // stored before the wait
}

}  // namespace
}  // namespace tunsel
