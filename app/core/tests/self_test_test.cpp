/*
 * Checks small helpers of the self-test and the command line by exact results: the timing summary,
 * the zoom steps, the argument parser and the timeout text. They need no window or document.
 */
#include "tunsel-app/self_test.h"

#include <gtest/gtest.h>

#include "tunsel-app/launch_arguments.h"

namespace tunsel::app {
namespace {

TEST(PanTimingSummary, SortsAndPicksTheQuantilesByTruncatedIndex) {
  // Sorted, this is 1, 2, 3. An index of 0.95 * (3 - 1) = 1.9 is cut to 1, so the 95% value is 2
  // and not the maximum.
  EXPECT_EQ(pan_timing_summary({3, 1, 2}), "mean 2.00 ms, median 2.00, 95% 2.00, max 3.00");
  // An empty list gives zeros rather than a division by zero.
  EXPECT_EQ(pan_timing_summary({}), "mean 0.00 ms, median 0.00, 95% 0.00, max 0.00");
  std::vector<double> hundred;
  // Filled from 100 down to 1, so the result is right only if the values are sorted first. Index
  // 94.05 is cut to 94, which holds 95.
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  EXPECT_EQ(pan_timing_summary(hundred), "mean 50.50 ms, median 50.00, 95% 95.00, max 100.00");
}

TEST(ZoomLadder, StepsToTheNextValueAboveAndStopsAt64) {
  double zoom = 1.0;
  // 64 stands twice because a further step at the top stays there.
  const double expected[] = {1.25, 1.5, 2, 3, 4, 6, 8, 12, 16, 32, 64, 64};
  for (double next : expected) {
    zoom = zoom_ladder_step_up(zoom);
    EXPECT_EQ(zoom, next);
  }
  EXPECT_EQ(zoom_ladder_step_up(0.9995), 1.25) << "within a thousandth of a step counts as on it";
  EXPECT_EQ(zoom_ladder_step_up(0.05), 0.1);
}

TEST(LaunchArguments, ReadsOptionsFilesAndEverythingAfterTheBareDashes) {
  // The second "--zoom" follows the bare dashes, so it is a file name and leaves zoom_steps at 3.
  const std::vector<std::string> words{"--self-test", "--zoom", "3",      "a.pdf", "--settings",
                                       "s.json",      "--",     "--zoom", "b.pdf"};
  auto parsed = parse_launch_arguments(words);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_TRUE(parsed->self_test);
  EXPECT_EQ(parsed->zoom_steps, 3u);
  EXPECT_EQ(parsed->settings, std::filesystem::path("s.json"));
  EXPECT_EQ(parsed->files, (std::vector<std::filesystem::path>{"a.pdf", "--zoom", "b.pdf"}));

  // In turn: an unknown option, a missing value, a negative count, a zero scale and a page that is
  // no number.
  const std::vector<std::vector<std::string>> bad{
      {"--fullscreen"}, {"--zoom"}, {"--zoom", "-1"}, {"--scale", "0"}, {"--page", "x"}};
  for (const auto& b : bad) EXPECT_FALSE(parse_launch_arguments(b)) << b[0];
}

TEST(SelfTestTimeoutLine, NamesBothCounters) {
  // The counters are shared, so the expected text uses their present values instead of assuming
  // zero.
  SelfTestCounters& counters = self_test_counters();
  const auto draws = counters.draw_count.load();
  const auto renders = counters.renders_done_count.load();
  EXPECT_EQ(self_test_timeout_line(), "self-test: FAILED: no frame with the image after 30 s (" +
                                          std::to_string(draws) + " draws, " +
                                          std::to_string(renders) + " renders done)");
}

}  // namespace
}  // namespace tunsel::app
