// The page recorder's item, clip and group rules, driven directly.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "record/page_recorder/page_recorder.h"

namespace tunsel::record {
namespace {

// A recorder with one CMYK colour that every paint record points to. The context comes before the
// recorder because members are initialised in order and the recorder is built from it.
struct Fixture {
  RecordingContext context;
  PageRecorder recorder{context, 0, false};
  platform::pdf::ColorState cmyk;
  Fixture() {
    cmyk.space.device = platform::pdf::ColorSpaceRef::Device::Cmyk;
    cmyk.count = 4;
    cmyk.components = {0, 0, 0, 1};
  }
  platform::pdf::PaintRecord paint(float alpha = 1, bool overprint = false) {
    platform::pdf::PaintRecord r;
    // The record points to the fixture's colour, so a test changes the ink by writing to `cmyk`
    // before it draws, and the fixture must outlive the drawing call.
    r.paint = &cmyk;
    r.alpha = alpha;
    r.overprint = overprint;
    // Overprint mode 1: zero amounts leave the ink vector, so fills of different process inks
    // overprint different colorants.
    r.overprint_mode =
        overprint ? platform::pdf::OverprintMode::NonZero : platform::pdf::OverprintMode::Standard;
    return r;
  }
  static Path rect(double x0, double y0, double x1, double y1) {
    return rectangle_path(Rect{x0, y0, x1, y1});
  }
  void fill(const Path& path, const platform::pdf::PaintRecord& record) {
    platform::pdf::DrawPath draw;
    draw.path = &path;
    draw.fill = record;
    recorder.draw_path(draw);
  }
  void stroke(const Path& path, const platform::pdf::StrokeState& style) {
    platform::pdf::DrawPath draw;
    draw.path = &path;
    // The fill stays unset, so the path yields one stroke item and its box shows the stroke rules
    // alone.
    draw.stroke = paint();
    draw.stroke_style = &style;
    recorder.draw_path(draw);
  }
};

// An open path of two points. Filled, it encloses no area, which gives the tests boxes of zero
// width or zero size.
Path line(double x0, double y0, double x1, double y1) {
  Path p;
  p.verbs = {PathVerb::MoveTo, PathVerb::LineTo};
  p.points = {{x0, y0}, {x1, y1}};
  return p;
}

TEST(RecorderItems, StrokeBoxes) {
  struct Case {
    const char* name;
    float width;
    std::uint8_t join;
    float miter;
    Rect box;
  };
  // The stroked line runs from (10, 10) to (50, 10). With width 2 the half width is 1, so the
  // miter limit of 10 adds 10 units and the padding 0.1: x runs from 10 - 10.1 = -0.1 to 50 + 10.1
  // = 60.1. The line has no corner, so the box follows the style and not the joins really drawn.
  const Case cases[] = {
      {"width 0: the path box grown by 0.1", 0, 0, 10, {9.9, 9.9, 50.1, 10.1}},
      {"miter join, limit 10, width 2: 10 units", 2, 0, 10, {-0.1, -0.1, 60.1, 20.1}},
      {"bevel join: half width times root 2",
       2,
       2,
       10,
       {10 - std::sqrt(2.0) - 0.1, 10 - std::sqrt(2.0) - 0.1, 50 + std::sqrt(2.0) + 0.1,
        10 + std::sqrt(2.0) + 0.1}},
  };
  for (const Case& c : cases) {
    Fixture f;
    platform::pdf::StrokeState style;
    style.line_width = c.width;
    style.line_join = static_cast<LineJoin>(c.join);
    style.miter_limit = c.miter;
    f.stroke(line(10, 10, 50, 10), style);
    DisplayList list = f.recorder.close_all_groups();
    ASSERT_EQ(list.items.size(), 1u) << c.name;
    const Rect& b = list.items[0].bbox;
    EXPECT_NEAR(b.x0, c.box.x0, 1e-9) << c.name;
    EXPECT_NEAR(b.y0, c.box.y0, 1e-9) << c.name;
    EXPECT_NEAR(b.x1, c.box.x1, 1e-9) << c.name;
    EXPECT_NEAR(b.y1, c.box.y1, 1e-9) << c.name;
  }
}

TEST(RecorderItems, OpacityRules) {
  struct Case {
    const char* name;
    float alpha;
    bool in_knockout;
    // Counts only the fill under test; the second fill drawn in the knockout rows is added where
    // the result is checked.
    std::size_t items;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"opacity 0 outside knockout groups: dropped", 0, false, 0},
      {"opacity 0 inside a knockout group: knocks out", 0, true, 1},
      {"NaN outside: dropped", nan, false, 0},
      {"NaN inside a knockout group: still nothing painted", nan, true, 0},
      {"opacity above 1 is clamped", 3, false, 1},
  };
  for (const Case& c : cases) {
    Fixture f;
    if (c.in_knockout) f.recorder.push_group_frame({.isolated = true, .knockout = true});
    f.fill(Fixture::rect(0, 0, 10, 10), f.paint(c.alpha));
    if (c.in_knockout) {
      // Read the frame's children before the frame dissolves.
      f.fill(Fixture::rect(5, 5, 20, 20), f.paint(1, true));
    }
    // The knockout frame is still open here, and this call closes it before the list is returned.
    DisplayList list = f.recorder.close_all_groups();
    // Counts leaves whether the frame stayed a group or dissolved, so this test does not depend on
    // the group rules. It looks one level deep, which is enough for a single frame.
    std::size_t leaves = 0;
    for (const DisplayItem& item : list.items) {
      if (const GroupPaint* g = item.paint.group())
        leaves += g->items.size();
      else
        ++leaves;
    }
    // In the knockout rows opacity 0 gives 1 + 1 = 2 leaves and NaN gives 0 + 1, the second fill
    // alone.
    EXPECT_EQ(leaves, c.items + (c.in_knockout ? 1 : 0)) << c.name;
    for (const DisplayItem& item : list.items) EXPECT_LE(item.opacity, 1.0f) << c.name;
  }
}

TEST(RecorderItems, ZeroSizedBoxIsDroppedHairlineKept) {
  Fixture f;
  platform::pdf::StrokeState style;
  style.line_width = -1;  // no width at all: the box is the path's, padded by 0.1
  f.stroke(line(5, 5, 5, 5), style);
  f.fill(line(5, 5, 5, 5), f.paint());   // a point: zero box, dropped
  f.fill(line(5, 0, 5, 50), f.paint());  // a vertical line: zero width, kept
  DisplayList list = f.recorder.close_all_groups();
  // An item is dropped only when its box has neither width nor height. The stroked point survives
  // because the padding gives it a box of 0.2 by 0.2.
  EXPECT_EQ(list.items.size(), 2u);
}

TEST(RecorderItems, ClipEntriesIntersectTheirParent) {
  Fixture f;
  f.recorder.push_clip(Fixture::rect(0, 0, 10, 10), FillRule::NonZero);
  f.recorder.push_clip(Fixture::rect(20, 20, 30, 30), FillRule::EvenOdd);
  f.fill(Fixture::rect(0, 0, 40, 40), f.paint());
  f.recorder.pop_clip();
  f.fill(Fixture::rect(0, 0, 40, 40), f.paint());
  f.recorder.pop_clip();
  f.recorder.pop_clip();  // nothing left to pop
  f.fill(Fixture::rect(0, 0, 40, 40), f.paint());
  DisplayList list = f.recorder.close_all_groups();
  // Popping a clip ends its use for later items but leaves its entry in the list, since items
  // recorded earlier refer to it by index.
  ASSERT_EQ(list.clips.size(), 2u);
  EXPECT_FALSE(list.clips[0].parent);
  EXPECT_EQ(list.clips[1].parent, std::optional<std::uint32_t>(0));
  // The larger left edge is 20 and the smaller right edge 10; the right edge is raised to 20,
  // leaving an empty box. The item drawn under this clip is still recorded.
  EXPECT_EQ(list.clips[1].bbox, (Rect{20, 20, 20, 20}));  // disjoint: empty, never reversed
  EXPECT_EQ(list.clips[1].fill_rule, FillRule::EvenOdd);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].clip, std::optional<std::uint32_t>(1));
  EXPECT_EQ(list.items[1].clip, std::optional<std::uint32_t>(0));
  // A recorder driven directly has no page clip, so an item drawn with no clip pushed has none.
  EXPECT_FALSE(list.items[2].clip);
}

TEST(RecorderItems, GroupsDissolveWhenTheyChangeNothing) {
  struct Case {
    const char* name;
    float opacity;
    int fills;
    bool overprint;
    bool isolated;
    bool knockout;
    std::size_t top_items;
    bool group;
    // Read only when the first item left is not a group; the other rows give a value that is not
    // checked.
    float child_opacity;
  };
  const Case cases[] = {
      {"opaque normal group of two fills", 1, 2, false, false, false, 2, false, 1},
      {"half-opaque group of one fill passes its opacity", 0.5f, 1, false, false, false, 1, false,
       0.5f},
      {"half-opaque group of two fills stays", 0.5f, 2, false, false, false, 1, true, 1},
      {"isolated group around an overprinting fill stays", 1, 1, true, true, false, 1, true, 1},
      {"knockout group of overlapping overprinting fills stays", 1, 2, true, false, true, 1, true,
       1},
      {"knockout group of opaque knockout fills dissolves", 1, 2, false, false, true, 2, false, 1},
      {"fully transparent group outside knockout disappears", 0, 2, false, false, false, 0, false,
       1},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.recorder.push_group_frame(
        {.opacity = c.opacity, .isolated = c.isolated, .knockout = c.knockout});
    for (int i = 0; i < c.fills; ++i) {
      // The first fill is pure cyan and the second pure magenta, over 0..10 and 5..15. When they
      // overprint, the zero amounts drop out and the two overlap with different colorants, which
      // is what keeps the knockout group alive.
      f.cmyk.components = {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, 0, 0};
      f.fill(Fixture::rect(i * 5, i * 5, 10 + i * 5, 10 + i * 5), f.paint(1, c.overprint));
    }
    f.recorder.pop_group_frame();
    DisplayList list = f.recorder.close_all_groups();
    ASSERT_EQ(list.items.size(), c.top_items) << c.name;
    // With nothing left there is no first item to look at.
    if (c.top_items == 0) continue;
    EXPECT_EQ(list.items[0].paint.group() != nullptr, c.group) << c.name;
    if (!c.group) EXPECT_FLOAT_EQ(list.items[0].opacity, c.child_opacity) << c.name;
  }
}

TEST(RecorderItems, UnreadableColorSpacePaintsNothingAndWarns) {
  Fixture f;
  // Changing the shared colour is enough, because the record made by paint() points to it.
  f.cmyk.space.device =
      platform::pdf::ColorSpaceRef::Device::None;  // no object: not a colour space
  f.fill(Fixture::rect(0, 0, 10, 10), f.paint());
  DisplayList list = f.recorder.close_all_groups();
  EXPECT_TRUE(list.items.empty());
  // The warning is collected in the context and not in the display list, so the dropped fill still
  // leaves a trace for the caller.
  EXPECT_TRUE(f.context.warnings.contains(RecordWarning::UnsupportedColorSpace));
}

}  // namespace
}  // namespace tunsel::record
