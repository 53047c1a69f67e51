/*
 * Counting ink coverage over several lanes at once must give what one lane gives. The tests write
 * small PDFs, run them through opening and counting with different lane counts, and compare the
 * page records as JSON text with the timings removed. A failing file must report the same page
 * whichever lane meets its failure first.
 */
#include "tunsel-cli/tools/coverage_pages.h"

#include <gtest/gtest.h>

#include "tools/page_fixtures.h"
#include "tools/tool_fixtures.h"

namespace tunsel::cli {
namespace {

using testing::ScratchFolder;
using testing::write_pages;

std::expected<std::vector<PageManifest>, CliError> count(const std::string& path,
                                                         const CommonOptions& options,
                                                         std::size_t lanes) {
  auto run = open_tool_page_run(path, options);
  if (!run) return std::unexpected(run.error());
  // The run is opened anew on each call, so no state carries over from one lane count to the next.
  return count_pages_coverage(path, *run, options, lanes);
}

// The records as the report writes them, but for the times.
void expect_same_counts(const std::vector<PageManifest>& a, const std::vector<PageManifest>& b) {
  const auto text = [](const std::vector<PageManifest>& pages) {
    // Schema, file name and the empty third field are fixed, so only the page records can make two
    // texts differ.
    platform::json::Json report = serialize_render_report(
        RenderReport{ReportHead::of(kCoverageSchema), "pages.pdf", std::nullopt, pages});
    for (auto& page : report["pages"]) page.erase("timings_ms");
    return report.dump(1);
  };
  EXPECT_EQ(text(a), text(b));
}

TEST(CoveragePages, PagesAtOnceCountAsOneAfterTheOther) {
  ScratchFolder scratch;
  const std::string path = write_pages(scratch, std::vector<double>(12, 200.0));
  for (const bool overprint : {true, false}) {
    SCOPED_TRACE(overprint ? "overprint" : "knockout");
    CommonOptions options;
    options.dpi = 72;
    options.limit = 150;
    options.simulate_overprint = overprint;
    const auto one = count(path, options, 1);
    ASSERT_TRUE(one) << one.error().message;
    ASSERT_EQ(one->size(), 12u);
    // The pages differ, so equal records cannot come from pages swapped between lanes.
    EXPECT_NE(one->at(0).coverage[0].mean, one->at(1).coverage[0].mean);
    // 16 lanes is more than the 12 pages, so the surplus is covered too.
    for (const std::size_t lanes : {2u, 5u, 16u}) {
      SCOPED_TRACE(std::to_string(lanes) + " lanes");
      const auto many = count(path, options, lanes);
      ASSERT_TRUE(many) << many.error().message;
      expect_same_counts(*one, *many);
    }
    options.first_page = 4;
    options.last_page = 9;
    const auto part = count(path, options, 4);
    ASSERT_TRUE(part);
    // Pages count from 1 and both ends are included: 4 to 9 are indices 3 to 8, and the end
    // iterator is begin + 9.
    expect_same_counts(std::vector<PageManifest>(one->begin() + 3, one->begin() + 9), *part);
  }
}

TEST(CoveragePages, TheFirstFailingPageInPageOrderIsTheError) {
  ScratchFolder scratch;
  // At this resolution the large pages need more tiles than a render may number; the small
  // ones are a few hundred pixels across.
  const std::string path = write_pages(scratch, {0.3, 0.3, 0.3, 14400, 0.3, 14400, 0.3});
  CommonOptions options;
  // A side of 0.3 pt becomes 0.3 / 72 * 90000 = 375 pixels, one of 14400 pt becomes 18 million.
  options.dpi = 90000;
  for (const std::size_t lanes : {1u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(lanes) + " lanes");
    const auto outcome = count(path, options, lanes);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, "render-failed");
    // Pages 4 and 6 both fail, and another lane may reach page 6 first, yet page 4 is named.
    EXPECT_EQ(outcome.error().message, path + ": page 4");
  }
  // Ending the range before page 4 keeps the failing pages out, so the same file counts without
  // error.
  options.last_page = 3;
  const auto before = count(path, options, 3);
  ASSERT_TRUE(before) << before.error().message;
  EXPECT_EQ(before->size(), 3u);
}

TEST(CoveragePages, LanesNeverOutnumberPages) {
  EXPECT_EQ(coverage_page_lanes(50, 8), 8u);
  EXPECT_EQ(coverage_page_lanes(3, 8), 3u);
  // A request for 0 lanes still gives one, or no page would be counted.
  EXPECT_EQ(coverage_page_lanes(50, 0), 1u);
}

}  // namespace
}  // namespace tunsel::cli
