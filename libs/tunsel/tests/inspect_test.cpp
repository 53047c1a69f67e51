/*
 * Tests what inspecting a point on a page reports: the painted objects under it, upper ones before
 * lower ones, with their inks, boxes and image, stroke or group details. Some tests use pages
 * recorded from a PDF fixture, so their coordinates and expected values depend on what that file
 * draws. Others build a page by hand from display items and clips to reach exact edges. Two tests
 * skip the point query and call the box calculation directly. Coordinates are in points, with y
 * growing downward.
 */
#include "tunsel/inspect.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "inspect/object_record.h"
#include "support/fixture_pages.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

RecordedPage objects_page(std::size_t index) {
  return testing::record_fixture_page("inspect", "objects.pdf", index);
}

// A Box holds a corner and a size, while a Rect holds two corners; an area from 50 to 100 on both
// axes is therefore expected as {50, 50, 50, 50}.
void expect_box(const Box& box, Box want) {
  EXPECT_NEAR(box.x, want.x, 1e-6);
  EXPECT_NEAR(box.y, want.y, 1e-6);
  EXPECT_NEAR(box.width, want.width, 1e-6);
  EXPECT_NEAR(box.height, want.height, 1e-6);
}

// A page of `size` points holding `items` and the clip table `clips`.
RecordedPage page_of(std::vector<DisplayItem> items, ClipTable clips = {}, double size = 200) {
  // The colorant list is not filled here, so tests on such a page can check ink amounts but cannot
  // look up ink names.
  RecordedPage page;
  page.width_pt = size;
  page.height_pt = size;
  page.display_list.items = std::move(items);
  page.display_list.clips = std::move(clips);
  return page;
}

// Path and bounding box come from the same rectangle and so cannot disagree. Each ink pair is a
// colorant index and an amount: {{1, 0.5f}} is half of colorant 1.
DisplayItem rect_fill(Rect r, InkPairs inks, bool knockout = true) {
  Path path;
  path.move_to({r.x0, r.y0});
  path.line_to({r.x1, r.y0});
  path.line_to({r.x1, r.y1});
  path.line_to({r.x0, r.y1});
  path.close();
  DisplayItem item;
  item.shape = FillShape{std::make_shared<const Path>(std::move(path)), Affine{}};
  item.paint = ItemPaint(InkVector(std::move(inks)));
  item.bbox = r;
  item.knockout = knockout;
  return item;
}

TEST(InspectPoint, ImageWithItsResolutionAndObject) {
  // The image starts at x = 20 and each sample is 72 / 4 = 18 pt wide, so 45 pt in lands at 45 /
  // 18 = 2.5, the middle of the third sample.
  const RecordedPage page = objects_page(0);
  // 4 samples across 72 pt: 4 ppi; the third sample of the top row is yellow.
  const auto objects = inspect_point_objects(page, 20 + 45, 25, 0.25);
  ASSERT_EQ(objects.size(), 1u);
  const InspectObject& image = objects[0];
  EXPECT_EQ(image.kind, ObjectKind::Image);
  ASSERT_TRUE(image.image);
  EXPECT_EQ(image.image->width, 4u);
  EXPECT_EQ(image.image->height, 2u);
  // Resolution is samples per inch of placed size: 4 / (72 / 72) across and 2 / (36 / 72) down,
  // both 4.
  EXPECT_NEAR(image.image->ppi_x, 4.0, 1e-9);
  EXPECT_NEAR(image.image->ppi_y, 4.0, 1e-9);
  ASSERT_TRUE(image.image->object);
  EXPECT_EQ(image.image->object->number, 5u);
  EXPECT_EQ(image.image->alpha, ImageAlphaKind::None);
  // Inks at zero are listed too, so the four process channels can be indexed by position.
  ASSERT_EQ(image.inks.size(), 4u);
  EXPECT_FLOAT_EQ(image.inks[0].value, 0.0f);
  EXPECT_FLOAT_EQ(image.inks[2].value, 1.0f);
  expect_box(image.bbox, {20, 20, 72, 36});
  EXPECT_FALSE(image.stroke_width);
  EXPECT_FALSE(image.group);
}

TEST(InspectPoint, ImageMaskOnlyWhereItsSamplePaints) {
  const RecordedPage page = objects_page(0);
  const auto painted = inspect_point_objects(page, 110, 110, 0.25);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].kind, ObjectKind::ImageMask);
  ASSERT_TRUE(painted[0].image);
  EXPECT_EQ(painted[0].image->width, 2u);
  EXPECT_FALSE(painted[0].image->object);
  ASSERT_EQ(painted[0].inks.size(), 4u);  // the mask's colour: cyan and yellow
  EXPECT_FLOAT_EQ(painted[0].inks[0].value, 1.0f);
  EXPECT_FLOAT_EQ(painted[0].inks[1].value, 0.0f);
  // A sample that does not paint yields no object at all, rather than one with empty inks.
  EXPECT_TRUE(inspect_point_objects(page, 130, 110, 0.25).empty());
}

TEST(InspectPoint, ClippedFillOnlyInsideItsClip) {
  const RecordedPage page = objects_page(1);
  const auto inside = inspect_point_objects(page, 75, 75, 0.25);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].kind, ObjectKind::Fill);
  expect_box(inside[0].bbox, {50, 50, 50, 50});
  EXPECT_TRUE(inspect_point_objects(page, 150, 150, 0.25).empty());
  // y = 101 is 1 pt past the box's edge at 100, more than the 0.25 radius can bridge.
  EXPECT_TRUE(inspect_point_objects(page, 75, 101, 0.25).empty());
}

TEST(InspectPoint, StrokeInAScaledSpace) {
  const RecordedPage page = objects_page(2);
  // The 2 pt line is centred on y = 100 and covers 99 to 101: 100.9 lies inside, while 101.5 less
  // the 0.05 radius is still outside.
  const auto objects = inspect_point_objects(page, 40, 100.9, 0.05);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].kind, ObjectKind::Stroke);
  ASSERT_TRUE(objects[0].stroke_width);
  // The width is given in page points, after scaling, and so agrees with the box height below.
  EXPECT_NEAR(*objects[0].stroke_width, 2.0, 1e-9);
  // The outline's box: 50 pt long, 2 pt high (butt caps), not the centre line's.
  expect_box(objects[0].bbox, {20, 99, 50, 2});
  EXPECT_TRUE(inspect_point_objects(page, 40, 101.5, 0.05).empty());
}

TEST(InspectPoint, KnockoutGroupBeforeItsChildren) {
  const RecordedPage page = objects_page(3);
  const auto objects = inspect_point_objects(page, 100, 100, 0.25);
  // Both children overlap at this point, so the list is group, upper child, lower child; the depth
  // ties the children to the group before them.
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].kind, ObjectKind::Group);
  EXPECT_EQ(objects[0].depth, 0u);
  ASSERT_TRUE(objects[0].group);
  EXPECT_TRUE(objects[0].group->knockout);
  EXPECT_FALSE(objects[0].overprint);
  EXPECT_TRUE(objects[0].inks.empty());
  // The upper child (magenta) first, both one level deeper.
  EXPECT_EQ(objects[1].depth, 1u);
  EXPECT_EQ(objects[2].depth, 1u);
  EXPECT_FLOAT_EQ(objects[1].inks[1].value, 1.0f);
  EXPECT_FLOAT_EQ(objects[2].inks[0].value, 1.0f);
  EXPECT_FLOAT_EQ(objects[1].opacity, 0.5f);
  // Where only the group's box reaches, not a child, nothing is listed.
  EXPECT_EQ(inspect_point_objects(page, 60, 140, 0.25).size(), 2u);
  EXPECT_EQ(inspect_point_objects(page, 140, 60, 0.25).size(), 2u);
  EXPECT_TRUE(inspect_point_objects(page, 60, 60, 0.25).empty());
}

TEST(InspectPoint, WhiteOverprint) {
  const RecordedPage page = objects_page(4);
  struct Case {
    double x;
    bool overprint;
    bool white_overprint;
  };
  // OPM 0, OPM 1, knocking out.
  for (const Case c : {Case{25, true, true}, Case{75, true, true}, Case{125, false, false}}) {
    const auto objects = inspect_point_objects(page, c.x, 25, 0.25);
    ASSERT_EQ(objects.size(), 1u) << c.x;
    EXPECT_EQ(objects[0].overprint, c.overprint) << c.x;
    EXPECT_EQ(objects[0].white_overprint, c.white_overprint) << c.x;
  }
}

TEST(InspectPoint, OverprintingDieLineAboveTheFill) {
  const RecordedPage page = objects_page(5);
  const auto objects = inspect_point_objects(page, 100, 100, 0.25);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].kind, ObjectKind::Stroke);
  EXPECT_TRUE(objects[0].overprint);
  // Overprint by itself does not set the white flag: this line puts down ink.
  EXPECT_FALSE(objects[0].white_overprint);
  // A spot colour carries its single ink, and the colorant index leads to the page's list, where
  // the name is kept.
  ASSERT_EQ(objects[0].inks.size(), 1u);
  EXPECT_EQ(page.colorants[objects[0].inks[0].colorant].name, "DieCut");
  EXPECT_EQ(objects[1].kind, ObjectKind::Fill);
  EXPECT_FALSE(objects[1].overprint);
}

TEST(InspectPoint, ChecksOfThePointAndTheRadius) {
  const RecordedPage page = page_of({rect_fill({0, 0, 200, 200}, {{0, 1.0f}})});
  struct Case {
    double x, y, r;
    std::size_t found;
  };
  const double nan = std::nan("");
  // The page edge is included, so 200 counts, but a centre 0.001 outside is rejected even though
  // its 0.25 radius reaches back onto the page. A NaN coordinate or radius and an infinite radius
  // find nothing, while a zero or negative radius is accepted and finds the fill.
  for (const Case c :
       {Case{200, 200, 0.25, 1}, Case{200.001, 100, 0.25, 0}, Case{-0.001, 100, 0.25, 0},
        Case{nan, 100, 0.25, 0}, Case{100, 100, HUGE_VAL, 0}, Case{100, 100, nan, 0},
        Case{100, 100, 0, 1}, Case{100, 100, -3, 1}}) {
    EXPECT_EQ(inspect_point_objects(page, c.x, c.y, c.r).size(), c.found)
        << c.x << ", " << c.y << " r " << c.r;
  }
}

TEST(InspectPoint, UpperFillFirstAndZeroRadiusIsSmall) {
  // The second fill ends at x = 100.005: a radius of 0 probes 0.01 around the point.
  const RecordedPage page = page_of(
      {rect_fill({0, 0, 200, 200}, {{0, 1.0f}}), rect_fill({50, 50, 100.005, 150}, {{1, 0.5f}})});
  const auto both = inspect_point_objects(page, 100, 100, 0);
  ASSERT_EQ(both.size(), 2u);
  // Amount 0.5 identifies the second item, which is painted later and so lies on top.
  EXPECT_FLOAT_EQ(both[0].inks[0].value, 0.5f);
  // From 100.02 the probe reaches back to 100.01, short of the edge at 100.005, so the full-page
  // fill alone remains. A minimum radius of 0.02 would find both.
  EXPECT_EQ(inspect_point_objects(page, 100.02, 100, 0).size(), 1u);
}

TEST(InspectPoint, BoxesCutToThePageAndClipsNeverReversed) {
  ClipTable clips;
  clips.push_back(ClipEntry{std::nullopt, nullptr, Rect{0, 0, 150, 150}, FillRule::NonZero});
  // The leading 0 refers to the entry above, so an item that uses this entry is subject to both
  // clips.
  clips.push_back(ClipEntry{0, nullptr, Rect{20, 20, 120, 120}, FillRule::NonZero});
  DisplayItem item = rect_fill({-50, 10, 300, 100}, {{0, 1.0f}});
  item.clip = 1;
  StrokeOutliner outliner;
  // The clips' paths are not needed for the box: only their boxes.
  const RecordedPage page = page_of({item}, clips);
  const Box box = inspect::item_box(item, page.display_list.clips, 200, 200, outliner);
  // x from -50..300 is cut to 20..120 and y from 10..100 to 20..100, hence 100 by 80.
  expect_box(box, {20, 20, 100, 80});
  DisplayItem outside = rect_fill({160, 160, 190, 190}, {{0, 1.0f}});
  outside.clip = 1;
  // The item starts at 160, past the clip's end at 120, where a plain intersection would give a
  // width of 120 − 160 = −40. The box keeps its corner and collapses to zero size instead.
  expect_box(inspect::item_box(outside, page.display_list.clips, 200, 200, outliner),
             {160, 160, 0, 0});
}

TEST(InspectPoint, LongStrokesKeepTheirRecordedBox) {
  // A straight line of one move and kMaxInspectStrokeElements line elements, 0.001 pt each.
  Path path;
  path.move_to({10, 10});
  for (std::size_t i = 1; i <= limits::kMaxInspectStrokeElements; ++i) {
    path.line_to({10.0 + 0.001 * double(i), 10});
  }
  DisplayItem item;
  item.paint = ItemPaint(InkVector(InkPairs{{3, 1.0f}}));
  // This box is larger than the line's real outline, so the result tells which of the two was
  // used.
  item.bbox = Rect{0, 0, 40, 40};
  StrokeOutliner outliner;
  // The path is copied on each call, so shortening it later does not touch a shape already stored.
  // The empty clip table leaves the page as the sole bound.
  const auto box_of = [&](const Path& p) {
    StrokeShape stroke{Affine{}, std::make_shared<const Path>(p), {}};
    stroke.stroke.width = 4;
    item.shape = stroke;
    return inspect::item_box(item, {}, 200, 200, outliner);
  };
  // One element past the limit: the recorded box stays.
  expect_box(box_of(path), {0, 0, 40, 40});
  // A line element is one verb and one point, so both arrays must shrink together. The path then
  // has exactly the limit's number of elements, the move included.
  path.verbs.pop_back();
  path.points.pop_back();
  const Box outline = box_of(path);
  EXPECT_NEAR(outline.x, 10, 1e-6);
  EXPECT_NEAR(outline.y, 8, 1e-6);
  // The path now ends at 10 + 0.001 × 19999, so this value fits a limit of 20000 and must change
  // with it. The caps add no length, and the width of 4 spreads the outline from y = 8 to 12.
  EXPECT_NEAR(outline.width, 19.999, 1e-6);
  EXPECT_NEAR(outline.height, 4, 1e-6);
}

}  // namespace
}  // namespace tunsel
