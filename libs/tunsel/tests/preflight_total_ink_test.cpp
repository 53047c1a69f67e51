// The pixel checks: the analysis resolution, total ink over the limit and the bleed probes,
// on hand-built pages rendered by the real rasteriser.
#include <gtest/gtest.h>

#include "support/preflight_pages.h"
#include "support/raster_pages.h"
#include "tunsel/preflight/total_ink.h"

namespace tunsel::preflight {
namespace {

using testing::fill_rect_item;
using testing::ink_pairs;

constexpr double kMm = 72 / 25.4;

const Profile& offset() { return *find_print_profile("offset"); }

using Page = testing::PreflightPage;

Page page_of(double w, double h, std::vector<DisplayItem> items) {
  return testing::preflight_page(w, h, std::move(items));
}

std::vector<PreflightFinding> run(const Page& p, std::optional<PageInk>* ink = nullptr) {
  std::vector<PreflightFinding> out;
  auto measured = check_total_ink_and_bleed(p.page, p.boxes, offset(), 1, out);
  if (ink != nullptr) *ink = measured;
  return out;
}

TEST(AnalysisResolution, StaysWithinItsBudgets) {
  EXPECT_DOUBLE_EQ(analysis_dpi(595.28, 841.89, 4), 50);
  const double side = 2000 * kMm;
  EXPECT_NEAR(analysis_dpi(side, side, 4), 25.4, 1e-9);
  EXPECT_NEAR(analysis_dpi(side, side, 2), 25.4, 1e-9);  // never fewer than four planes
  // 32 colorants: 2,000,000 pixels.
  EXPECT_NEAR(analysis_dpi(side, side, 32), 25.4 / std::sqrt(2.0), 1e-9);
  // A long, thin page: 16,384 pixels along its length.
  EXPECT_DOUBLE_EQ(analysis_dpi(200000, 10, 4), 1179648.0 / 200000);
  EXPECT_DOUBLE_EQ(analysis_dpi(0, 0, 4), 50);
}

TEST(TotalInk, ProcessInksOverTheLimit) {
  // About A4, on whole pixels at 50 dpi (415 × 585), so that boxes map back exactly.
  const double w = 597.6, h = 842.4;
  std::optional<PageInk> ink;
  // 300 % everywhere is not over a 300 % limit.
  auto f =
      run(page_of(w, h, {fill_rect_item({0, 0, w, h}, ink_pairs({{0, 1}, {1, 1}, {2, 1}}))}), &ink);
  ASSERT_TRUE(ink.has_value());
  EXPECT_DOUBLE_EQ(ink->max_total_ink, 3);
  EXPECT_EQ(ink->area_over_limit, 0);
  EXPECT_EQ(ink->sample_dpi, 50);
  for (const auto& finding : f) EXPECT_NE(finding.code, CheckId::TotalInk);

  // Spot inks never count.
  Page spots = page_of(
      w, h, {fill_rect_item({100, 100, 200, 200}, ink_pairs({{0, 1}, {1, 1}, {4, 1}, {5, 1}}))});
  spots.page.colorants.find_or_add_colorant("Gold", {0, 0.2f, 0.8f, 0});
  spots.page.colorants.find_or_add_colorant("Silver", {0, 0, 0, 0.3f});
  run(spots, &ink);
  EXPECT_DOUBLE_EQ(ink->max_total_ink, 2);

  // One pixel over the limit (1.44 pt is one pixel at 50 dpi).
  f = run(page_of(w, h,
                  {fill_rect_item({144, 144, 145.44, 145.44},
                                  ink_pairs({{0, 1}, {1, 1}, {2, 1}, {3, 1}}))}),
          &ink);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].message,
            "The total ink reaches 400% on less than 0.1% of the page (0 mm²). The offset profile "
            "allows 300%.");
  EXPECT_DOUBLE_EQ(ink->area_over_limit_mm2, (25.4 / 50) * (25.4 / 50));
  EXPECT_EQ(f[0].bbox, (PageBox{144, 144, 1.44, 1.44}));
}

TEST(MissingBleed, SidesAndSentences) {
  const InkVector black = ink_pairs({{3, 1}});
  const double w = 300, h = 200;
  // No boxes: artwork touching the left and right edges.
  auto f = run(page_of(w, h, {fill_rect_item({0, 50, 300, 150}, black)}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].message,
            "Ink reaches the trim edge at the left, right sides. The file has no trim box and no "
            "bleed box: the page is the finished size, without bleed.");
  EXPECT_EQ(*finding_value(f[0], "trim_box"), FindingValue::flag(false));

  // A bleed box with the artwork running into it and past it: too small below 3 mm, where
  // 8.5 pt, the usual rounding of 3 mm, passes; the values never contradict the sentence.
  const struct {
    double bleed_pt;
    std::optional<double> reported_mm;
  } bleeds[] = {{kMm, 1}, {8.45, 2.98}, {8.5, std::nullopt}, {3 * kMm, std::nullopt}};
  for (const auto& b : bleeds) {
    SCOPED_TRACE(b.bleed_pt);
    Page small = page_of(w, h, {fill_rect_item({0, 0, w, h}, black)});
    small.boxes.bleed = Box{10, 10, w - 20, h - 20};
    small.boxes.trim =
        Box{10 + b.bleed_pt, 10 + b.bleed_pt, w - 20 - 2 * b.bleed_pt, h - 20 - 2 * b.bleed_pt};
    f = run(small);
    if (!b.reported_mm) {
      EXPECT_TRUE(f.empty());
      continue;
    }
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].message,
              "Ink reaches the trim edge at the left, top, right, bottom sides. The bleed there "
              "is less than 3 mm.");
    const double mm = *b.reported_mm;
    EXPECT_EQ(*finding_value(f[0], "bleed_mm"), FindingValue::number_list({mm, mm, mm, mm}));
  }

  // A 3 mm bleed box, the artwork ending at the trim.
  Page short_art = page_of(w, h, {fill_rect_item({20, 20, w - 20, h - 20}, black)});
  short_art.boxes.trim = Box{20, 20, w - 40, h - 40};
  short_art.boxes.bleed = Box{20 - 3 * kMm, 20 - 3 * kMm, w - 40 + 6 * kMm, h - 40 + 6 * kMm};
  f = run(short_art);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].message,
            "Ink reaches the trim edge at the left, top, right, bottom sides. The artwork stops "
            "before 3 mm of bleed.");

  // A spot at the trim edge, and a die line there: only the real ink is reported.
  for (const char* name : {"Gold", "CutContour"}) {
    Page die = page_of(w, h, {fill_rect_item({20, 20, 22, h - 20}, ink_pairs({{4, 1}}))});
    die.page.colorants.find_or_add_colorant(name, {0, 1, 0, 0});
    die.boxes = short_art.boxes;
    f = run(die);
    EXPECT_EQ(f.size(), std::string(name) == "Gold" ? 1u : 0u) << name;
  }

  // One probe hit does not flag a side; two do (one probe per 1.44 pt at 50 dpi).
  for (const auto& [height, flagged] : {std::pair{1.44, false}, std::pair{2.88, true}}) {
    Page dot = page_of(w, h, {fill_rect_item({20, 100.0, 24, 100.0 + height}, black)});
    dot.boxes = short_art.boxes;
    EXPECT_EQ(run(dot).size(), flagged ? 1u : 0u) << height;
  }
}

}  // namespace
}  // namespace tunsel::preflight
