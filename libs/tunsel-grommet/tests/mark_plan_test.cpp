// The mark plan: counts and pitch along an edge, the warnings, the corner merge, the mapping to
// page space, the page selection and the bound on the whole plan.
#include "tunsel-grommet/mark_plan.h"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tunsel::grommet {
namespace {

// Start and end default to 0, which the plan treats as the inset: with an inset of 10 the first
// mark sits at 10 along the edge, while a start of 20 puts it at 20.
GrommetRequest request_of(std::vector<Edge> edges, double spacing, double inset, double start = 0,
                          double end = 0) {
  GrommetRequest r;
  r.edges = std::move(edges);
  r.spacing_mm = spacing;
  r.inset_mm = inset;
  r.start_mm = start;
  r.end_mm = end;
  return r;
}

// Listed in the order in which the plan takes the edges, which is also the index order of
// plan.edges: 1 is right and 3 is left.
const std::vector<Edge> kAll{Edge::Top, Edge::Right, Edge::Bottom, Edge::Left};

// Three fixed decimals let whole mark lists compare as text despite floating-point noise. Each
// mark ends in a space, so the expected strings do too.
std::string marks_text(const std::vector<PointMm>& marks) {
  std::string out;
  for (const PointMm& p : marks) out += fmt::format("({:.3f}, {:.3f}) ", p.x, p.y);
  return out;
}

std::string issues_text(const std::vector<Issue>& issues) {
  std::string out;
  for (const Issue& issue : issues) out += issue.to_json().dump() + " ";
  return out;
}

TEST(MarkPlan, EvenPitchAlongOneEdge) {
  // The marks span 10 to 290, and 280 / 100 = 2.8 rounds to 3 gaps of 93.333, hence 4 marks.
  const auto placed = place_frame_marks(request_of({Edge::Top}, 100, 10), 0, 300, 200);
  EXPECT_EQ(marks_text(placed.plan.marks_mm),
            "(10.000, 10.000) (103.333, 10.000) (196.667, 10.000) (290.000, 10.000) ");
  // ASSERT ends the test if the top has no entry, since the next lines dereference it.
  ASSERT_TRUE(placed.plan.edges[0]);
  EXPECT_EQ(placed.plan.edges[0]->count, 4u);
  EXPECT_NEAR(*placed.plan.edges[0]->pitch_mm, 93.333, 0.001);
  EXPECT_FALSE(placed.plan.edges[1]);
  EXPECT_TRUE(placed.plan.issues.empty());
}

TEST(MarkPlan, WarningsOfShortAndSparseEdges) {
  // The number of gaps is rounded to the nearest whole number but is at least one: 60 / 25 = 2.4
  // gives 2 gaps of 30, above the 25 asked for, and 80 / 400 still gives 2 marks. A span of 24.9
  // collapses to one centred mark, while a span of 25 keeps two. A height of 15 cannot hold two
  // insets of 10, so even the 300 mm top gets no marks.
  struct Case {
    GrommetRequest request;
    double w, h;
    std::string_view marks, issues;
  } cases[] = {
      {request_of({Edge::Top}, 25, 10), 80, 80,
       "(10.000, 10.000) (40.000, 10.000) (70.000, 10.000) ",
       R"({"code":"pitchAboveSpacing","values":{"edges":"top","spacingMm":25.0}} )"},
      {request_of({Edge::Top}, 100, 10), 44.9, 80, "(22.450, 10.000) ",
       R"({"code":"shortEdge","values":{"edges":"top"}} )"},
      {request_of({Edge::Top}, 100, 10), 45, 80, "(10.000, 10.000) (35.000, 10.000) ",
       R"({"code":"cornersOnly","values":{}} )"},
      {request_of(kAll, 100, 10), 300, 15, "",
       R"({"code":"edgeTooShort","values":{"edges":"top,right,bottom,left"}} )"},
      {request_of(kAll, 400, 10), 100, 100,
       "(10.000, 10.000) (90.000, 10.000) (90.000, 90.000) (10.000, 90.000) ",
       R"({"code":"cornersOnly","values":{}} )"},
  };
  for (const Case& c : cases) {
    const auto placed = place_frame_marks(c.request, 0, c.w, c.h);
    EXPECT_EQ(marks_text(placed.plan.marks_mm), c.marks) << c.w << " x " << c.h;
    EXPECT_EQ(issues_text(placed.plan.issues), c.issues) << c.w << " x " << c.h;
  }
}

TEST(MarkPlan, CornerMarksMergeAndCloseMarksDrop) {
  const auto shared = place_frame_marks(request_of(kAll, 100, 10), 0, 300, 200);
  EXPECT_EQ(shared.flags.too_close, 0u);
  EXPECT_EQ(shared.plan.marks_mm.front(), (PointMm{10, 10}));
  EXPECT_EQ(shared.plan.count, 4u + 2 + 3 + 1);  // corners counted once
  EXPECT_EQ(shared.plan.edges[1]->count, 3u);    // a shared corner still counts for the edge

  // With start and end at 20 neighbouring edges no longer share a corner point: (20, 10) and (10,
  // 20) lie about 14.1 mm apart, so one mark of such a pair is dropped at each of the four
  // corners.
  const auto close = place_frame_marks(request_of(kAll, 100, 10, 20, 20), 0, 300, 200);
  EXPECT_EQ(close.flags.too_close, 4u);
  EXPECT_EQ(issues_text(close.plan.issues), R"({"code":"tooClose","values":{"count":4}} )");
  // Top keeps (20, 10) over the left edge's (10, 20); the left edge lost both its ends.
  EXPECT_EQ(close.plan.marks_mm.front(), (PointMm{20, 10}));
  EXPECT_EQ(close.plan.edges[3]->count, 1u);
  for (const PointMm& p : close.plan.marks_mm) EXPECT_NE(p, (PointMm{10, 20}));

  // Edges listed as left, top plan the top first.
  const auto order = place_frame_marks(request_of({Edge::Left, Edge::Top}, 100, 10), 0, 300, 200);
  EXPECT_NEAR(order.plan.marks_mm[1].x, 103.333, 0.001);
  EXPECT_EQ(order.plan.marks_mm[1].y, 10);
}

TEST(MarkPlan, TurnsCentringAndMirroring) {
  GrommetRequest turned = request_of({Edge::Top}, 100, 10);
  turned.quarter_turns = 1;
  const auto t = place_frame_marks(turned, 0, 297, 210);
  // The plan frame is 210 x 297; a plan point (x, y) lands at (297 - y, x).
  EXPECT_EQ(t.plan.marks_mm.front(), (PointMm{287, 10}));
  EXPECT_EQ(t.plan.marks_mm.back(), (PointMm{287, 200}));

  GrommetRequest centred = request_of({Edge::Top}, 100, 10);
  centred.frame = FrameMode::OrderCentered;
  centred.order_size_mm = SizeMm{210, 297};
  const auto c = place_frame_marks(centred, 0, 216, 303);
  // Half the surplus goes to each side, (216 - 210) / 2 = 3, and this offset is added to the mark
  // planned at (10, 10).
  EXPECT_EQ(c.plan.offset_mm, (PointMm{3, 3}));
  EXPECT_EQ(c.plan.marks_mm.front(), (PointMm{13, 13}));

  GrommetRequest mirror = request_of({Edge::Top}, 100, 10, 30);
  mirror.pages = PageSelection::MirrorEven;
  const SizeMm frames[] = {{300, 200}, {300, 200}, {300, 200}};
  auto plan = plan_grommets(mirror, frames);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->frames[0]->mirrored);
  EXPECT_TRUE(plan->frames[1]->mirrored);
  EXPECT_FALSE(plan->frames[2]->mirrored);
  EXPECT_EQ(plan->frames[0]->marks_mm.front(), (PointMm{30, 10}));
  // Mirroring maps x to 300 - x and keeps the list order, so the start mark at 30 becomes 270 and
  // still comes first.
  EXPECT_EQ(plan->frames[1]->marks_mm.front(), (PointMm{270, 10}));

  mirror.pages = PageSelection::First;
  plan = plan_grommets(mirror, frames);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->frames[0]);
  // Unselected pages keep an empty entry, so frame indexes still match the pages passed in, and
  // the total counts selected pages only.
  EXPECT_FALSE(plan->frames[1]);
  EXPECT_FALSE(plan->frames[2]);
  EXPECT_EQ(plan->total_count, plan->frames[0]->count);
}

TEST(MarkPlan, ChecksAndTheBoundOnTheWholePlan) {
  const SizeMm bad[] = {{100, 100}, {0, 100}};
  auto frames = plan_grommets(request_of({Edge::Top}, 100, 10), bad);
  ASSERT_FALSE(frames);
  EXPECT_EQ(frames.error().message, "frames");
  // The same bad sizes go in again, so an error naming spacingMm shows that the request is checked
  // before the frames.
  auto request = plan_grommets(request_of({Edge::Top}, 10, 10), bad);
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message, "spacingMm");

  // Here 187480 / 25 = 7499.2 rounds to 7499 gaps, so each edge has 7500 marks and a frame 4 *
  // 7500 - 4 = 29996, with corners shared. Six frames total 179976 and fit; seven would need
  // 209972, and the whole plan is refused rather than cut short.
  const std::vector<SizeMm> six(6, SizeMm{187500, 187500});
  auto fits = plan_grommets(request_of(kAll, 25, 10), six);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->frames[0]->count, 29996u);
  EXPECT_EQ(fits->total_count, 6 * 29996u);
  const std::vector<SizeMm> seven(7, SizeMm{187500, 187500});
  auto refused = plan_grommets(request_of(kAll, 25, 10), seven);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StrictErrorKind::LimitExceeded);
  EXPECT_EQ(refused.error().message, "the plan has too many grommets");
}

}  // namespace
}  // namespace tunsel::grommet
