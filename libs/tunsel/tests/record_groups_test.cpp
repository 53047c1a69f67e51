// Transparency groups recorded through the interpreter: form, image, text-knockout and page
// groups, which of them dissolve, pass their state to a single child or stay group items.
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "record/page_recorder/page_recorder.h"
#include "tunsel/display_list_queries.h"
#include "tunsel/record.h"

namespace tunsel {
namespace {

// One recorded page with the counts of what became of its groups. The counts come back through an
// out parameter of the recording call, so they are kept beside the page.
struct Recorded {
  RecordedPage page;
  GroupOutcomes outcomes;
};

// The checks here are EXPECT because a function that returns a value cannot use ASSERT. When
// recording the page fails, the caller gets an empty page and its own checks fail as well.
Recorded record_groups_page(std::size_t index) {
  std::ifstream in(std::string(TUNSEL_FIXTURES_DIR) + "/record/groups.pdf", std::ios::binary);
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
      (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = open_document(bytes);
  EXPECT_TRUE(doc);
  Recorded out;
  auto page = record_page_content(*doc, index, {}, false, out.outcomes);
  EXPECT_TRUE(page) << index;
  if (page) out.page = std::move(*page);
  return out;
}

// Item tree as text: "f" fill, "g" glyph, "i" image, "G(...)" group; opacity and blend mode
// written when they are not 1 and Normal.
std::string shape_of(const std::vector<DisplayItem>& items) {
  std::string out;
  for (const DisplayItem& item : items) {
    if (!out.empty()) out += ' ';
    // The paint is tested before the shape: groups and images are recognised by their paint,
    // whatever shape they hold, and only the remaining items are told apart as glyph or plain
    // fill.
    if (const GroupPaint* g = item.paint.group()) {
      // A knockout group is written "K(...)", so the trees below also show which kind of group was
      // kept.
      out += g->knockout ? "K(" : "G(";
      out += shape_of(g->items) + ")";
    } else if (item.paint.image() != nullptr) {
      out += 'i';
    } else if (const auto* fill = std::get_if<FillShape>(&item.shape); fill && fill->glyph) {
      out += 'g';
    } else {
      out += 'f';
    }
    // Three characters keep one decimal, cut and not rounded: 0.5 becomes "0.500000" and then
    // "0.5", while 0.25 would read "0.2". Expected trees can therefore only tell tenths apart.
    if (item.opacity != 1.0f) out += "@" + std::to_string(item.opacity).substr(0, 3);
    if (item.blend_mode != BlendMode::Normal) {
      // The number is the enum's underlying value; in the trees below 1 is Multiply and 2 is
      // Screen.
      out += "~" + std::to_string(std::to_underlying(item.blend_mode));
    }
  }
  return out;
}

TEST(RecordGroups, EachGroupRuleThroughTheInterpreter) {
  struct Case {
    std::size_t page;
    const char* what;
    const char* tree;
    GroupOutcomes outcomes;  // kept, dissolved, passed to child, discarded
  };
  // The counts cover groups at every depth. In the row for page 12 the page group and the
  // transparent group inside it are both kept, which makes 2, although the tree has a single item
  // at the top.
  const Case cases[] = {
      {0, "opaque normal form groups dissolve", "f f f", {0, 2, 0, 0}},
      {1, "a group of one fill under ca 0.5 passes its opacity", "f@0.5", {0, 0, 1, 0}},
      {2, "a group of two fills under ca 0.5 stays, children opaque", "G(f f)@0.5", {1, 0, 0, 0}},
      {3, "an isolated group around an overprinting fill stays", "G(f)", {1, 0, 0, 0}},
      {4, "Screen group around a Multiply child stays", "G(f~1)~2", {1, 0, 0, 0}},
      {5,
       "Normal group under ca 0.5: the Multiply child takes the opacity",
       "f@0.5~1",
       {0, 0, 1, 0}},
      {6, "a group of opacity 0 outside any knockout group leaves nothing", "", {0, 0, 0, 1}},
      {7, "a form without a group fades each fill itself", "f@0.5 f@0.5", {0, 0, 0, 0}},
      {8,
       "TK on: overlapping glyphs overprinting different inks knock out",
       "K(g g)",
       {1, 0, 0, 0}},
      {9, "TK off: the same glyphs are plain items", "g g", {0, 0, 0, 0}},
      {10, "an image under ca 0.5 carries the opacity itself", "i@0.5", {0, 0, 1, 0}},
      {11, "BT without ET: the open text frame closes at the end", "f g", {0, 1, 0, 0}},
      {12,
       "inside the page knockout group a group of opacity 0 stays: it knocks out",
       "K(f G(f f)@0.0)",
       {2, 0, 0, 0}},
      {13,
       "BT without ET under the page group: the text frame closes first",
       "K(K(g g))",
       {2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Recorded r = record_groups_page(c.page);
    EXPECT_EQ(shape_of(r.page.display_list.items), c.tree) << c.what;
    // The tree alone does not say how it came about: "f f f" could also come from a page without
    // groups. The count of 2 dissolved shows that groups were opened and then removed.
    EXPECT_EQ(r.outcomes, c.outcomes)
        << c.what << ": kept " << r.outcomes.kept << ", dissolved " << r.outcomes.dissolved
        << ", passed " << r.outcomes.passed_to_child << ", discarded " << r.outcomes.discarded;
  }
}

TEST(RecordGroups, GroupItemBoxClipAndFlags) {
  // Two fills over x and y 10..40 and 20..50 (PDF y up) on a 100-point page under ca 0.5.
  Recorded r = record_groups_page(2);
  ASSERT_EQ(r.page.display_list.items.size(), 1u);
  const DisplayItem& group = r.page.display_list.items[0];
  // With y turned down on the 100-point page the fills cover y 60..90 and 50..80, so the union is
  // x 10..50 and y 50..90.
  EXPECT_EQ(group.bbox, (Rect{10, 50, 50, 90}));  // the union of the children's boxes
  EXPECT_EQ(group.color_family, ColorFamily::Other);
  // This flag belongs to the item and says how it paints over what lies beneath; the flag of the
  // same name in the group paint, false below, rules how the children treat each other.
  EXPECT_EQ(group.knockout, 1);
  EXPECT_TRUE(std::holds_alternative<EmptyShape>(group.shape));
  // The group takes the clip current when it opened (the page clip); each child keeps its own
  // (the form's BBox clip, set inside the group).
  EXPECT_EQ(group.clip, std::optional<std::uint32_t>(0));
  const GroupPaint* paint = group.paint.group();
  ASSERT_NE(paint, nullptr);
  EXPECT_FALSE(paint->isolated);
  EXPECT_FALSE(paint->knockout);
  for (const DisplayItem& child : paint->items) {
    ASSERT_TRUE(child.clip.has_value());
    EXPECT_NE(*child.clip, 0u);
    // The child's clip hangs below the page clip, entry 0, so leaving the group's clip to the
    // group item loses nothing for the child.
    EXPECT_EQ(r.page.display_list.clips[*child.clip].parent, std::optional<std::uint32_t>(0));
  }
}

// Drives the recorder without a PDF, so frame and child can differ in one property at a time.
// Passing a frame's state to its only child is allowed when the child can hold the combined state;
// otherwise the group item must stay.
TEST(RecordGroups, SingleChildRulesOnTheRecorder) {
  // Two separate objects, because the checks below compare the pointers: a result that carries the
  // wrong mask fails even though both masks have equal content.
  const auto frame_mask = std::make_shared<SoftMask>();
  const auto child_mask = std::make_shared<SoftMask>();
  struct Case {
    const char* what;
    float frame_opacity;
    bool frame_mask;
    bool frame_ais;
    bool child_mask;
    bool child_ais;
    bool infinite;     // the child's transform sends its box to infinity
    const char* tree;  // "G" a group item, "f" the child alone, "" nothing
  };
  const Case cases[] = {
      {"a masked frame passes its mask to an unmasked child", 1, true, false, false, false, false,
       "f"},
      {"two soft masks need the group", 1, true, false, true, false, false, "G"},
      {"alpha-is-shape differs under opacity 0.5: the group stays", 0.5f, false, false, false, true,
       false, "G"},
      {"alpha-is-shape differs at opacity 1 without a mask: passed down", 1, false, true, false,
       false, false, "f"},
      {"children without a finite box: nothing", 0.5f, false, false, false, false, true, ""},
  };
  for (const Case& c : cases) {
    // A new context and recorder for each row keep clips, colorants and open frames of one case
    // out of the next. The context is declared first so that it outlives the recorder.
    record::RecordingContext context;
    record::PageRecorder recorder(context, 0, false);
    platform::pdf::ColorState cmyk;
    cmyk.space.device = platform::pdf::ColorSpaceRef::Device::Cmyk;
    cmyk.count = 4;
    cmyk.components = {0, 0, 0, 1};
    recorder.push_group_frame({.opacity = c.frame_opacity,
                               .soft_mask = c.frame_mask ? frame_mask : nullptr,
                               .alpha_is_shape = c.frame_ais});
    platform::pdf::PaintRecord paint;
    paint.paint = &cmyk;
    paint.alpha_is_shape = c.child_ais;
    // The square reaches 10 units, and 10 times 1e308 is beyond the largest double, about 1.8e308,
    // so its far corner becomes infinite.
    if (c.infinite) paint.ctm = Affine{1e308, 0, 0, 1e308, 0, 0};
    const Path square = rectangle_path(Rect{0, 0, 10, 10});
    platform::pdf::DrawPath draw;
    draw.path = &square;
    draw.fill = paint;
    // A masked child: an inner frame with the mask, which passes it to its one fill.
    if (c.child_mask)
      recorder.push_group_frame({.soft_mask = child_mask, .alpha_is_shape = c.child_ais});
    recorder.draw_path(draw);
    // Two fills rule out the single-child path: at opacity 0.5 a frame with two usable children
    // would stay as a group, so an empty result shows that both were dropped.
    if (c.infinite) recorder.draw_path(draw);
    // Frames close in the reverse order of opening; the outer one can only judge its child after
    // the inner one has been resolved.
    if (c.child_mask) recorder.pop_group_frame();
    recorder.pop_group_frame();
    DisplayList list = recorder.close_all_groups();
    const std::string tree = shape_of(list.items);
    // Only the first character is compared, so "G(f)@0.5" counts as "G". An empty tree gives an
    // empty string here, which is what the row without a finite box expects.
    EXPECT_EQ(tree.substr(0, 1), c.tree) << c.what << ": " << tree;
    if (std::string(c.tree) == "f") {
      ASSERT_EQ(list.items.size(), 1u);
      // The tree does not show masks, so this is the check that the frame's mask reached the
      // child; in the row without a mask it must be null.
      EXPECT_EQ(list.items[0].soft_mask, c.frame_mask ? frame_mask : nullptr) << c.what;
    }
    if (std::string(c.tree) == "G") {
      ASSERT_EQ(list.items.size(), 1u);
      EXPECT_EQ(list.items[0].soft_mask, c.frame_mask ? frame_mask : nullptr) << c.what;
      EXPECT_FLOAT_EQ(list.items[0].opacity, c.frame_opacity) << c.what;
    }
  }
}

// Leaf items for the disjointness test: a filled box with an ink vector.
DisplayItem ink_item(Rect box, std::vector<ColorantIndex> colorants, bool overprint = false) {
  DisplayItem item;
  InkPairs pairs;
  // The colorants keep the order given by the caller, which matters to the tests: {0, 1} and {1,
  // 0} are treated as different ink vectors.
  for (ColorantIndex c : colorants) pairs.push_back(InkPair{c, 1.0f});
  item.paint = ItemPaint(InkVector(std::move(pairs)));
  item.shape = FillShape{};
  item.bbox = box;
  item.knockout = !overprint;
  item.color_family = ColorFamily::Cmyk;
  return item;
}

// Checks when the children of a knockout group give the same picture without knocking out. Despite
// the name, overlapping children can pass: an opaque knockout fill hides the earlier one in either
// case.
TEST(KnockoutChildrenDisjoint, PairRules) {
  const double inf = std::numeric_limits<double>::infinity();
  const Rect a{0, 0, 10, 10};
  const Rect overlapping{5, 5, 15, 15};
  const Rect touching{10, 0, 20, 10};
  const Rect touching_below{0, 10, 10, 20};
  const Rect apart{30, 30, 40, 40};
  // Takes the item by value and returns the changed one, as the helpers after it do, so they can
  // be nested around ink_item. The flag decides the result: opacity 0.5 in a knockout group
  // removes all of the earlier child, ordinary painting leaves half of it, and with alpha-is-shape
  // both leave half.
  auto translucent = [](DisplayItem item, bool shape) {
    item.opacity = 0.5f;
    item.alpha_is_shape = shape;
    return item;
  };
  auto blended = [](DisplayItem item) {
    item.blend_mode = BlendMode::Multiply;
    return item;
  };
  auto masked = [](DisplayItem item) {
    item.soft_mask = std::make_shared<SoftMask>();
    return item;
  };
  // Alpha inside the image counts like translucency even though the item's own opacity stays 1.
  auto imaged = [](DisplayItem item, bool own_alpha) {
    auto image = std::make_shared<ImagePaint>();
    if (own_alpha) image->alpha = ImageAlpha{};
    item.paint = ItemPaint(std::shared_ptr<const ImagePaint>(image));
    return item;
  };
  // The group is empty, yet overlapping it is enough for a false result: its contents are not used
  // to excuse the overlap.
  auto group_of = [](DisplayItem item) {
    item.paint = ItemPaint(std::shared_ptr<const GroupPaint>(std::make_shared<GroupPaint>()));
    return item;
  };
  auto every = [](DisplayItem item) {
    item.paint = ItemPaint(InkVector(EveryColorant{1.0f}));
    return item;
  };
  struct Case {
    const char* what;
    std::vector<DisplayItem> children;
    bool disjoint;
  };
  // Every child is at fault only together with one that it overlaps: the translucent fill fails
  // against the overlapping box and passes against the one at 30..40. The last row is the
  // exception, since an infinite box fails with no overlap at all.
  const std::vector<Case> cases = {
      {"empty", {}, true},
      {"a single child", {ink_item(a, {0}, true)}, true},
      {"opaque knockout children that overlap",
       {ink_item(a, {0}), ink_item(overlapping, {1})},
       true},
      {"boxes touching at an edge",
       {ink_item(a, {0, 1}, true), ink_item(touching, {2}, true)},
       true},
      {"boxes touching at the bottom edge",
       {ink_item(a, {0, 1}, true), ink_item(touching_below, {2}, true)},
       true},
      {"overprints of the same colorants at other amounts",
       {ink_item(a, {0, 1}, true), ink_item(overlapping, {0, 1}, true)},
       true},
      {"overprints of colorants in another order",
       {ink_item(a, {0, 1}, true), ink_item(overlapping, {1, 0}, true)},
       false},
      {"overprints of more colorants",
       {ink_item(a, {0, 1}, true), ink_item(overlapping, {0, 1, 4}, true)},
       false},
      {"every colorant against every colorant",
       {every(ink_item(a, {}, true)), every(ink_item(overlapping, {}, true))},
       true},
      {"every colorant against pairs",
       {every(ink_item(a, {}, true)), ink_item(overlapping, {0}, true)},
       false},
      {"one knocks out, one overprints",
       {ink_item(a, {0}), ink_item(overlapping, {0}, true)},
       false},
      {"a Multiply child that overlaps",
       {ink_item(a, {0}), blended(ink_item(overlapping, {0}))},
       false},
      {"a translucent child without alpha-is-shape that overlaps",
       {translucent(ink_item(a, {0}), false), ink_item(overlapping, {0})},
       false},
      {"the same child alone", {translucent(ink_item(a, {0}), false), ink_item(apart, {0})}, true},
      {"a translucent child with alpha-is-shape",
       {translucent(ink_item(a, {0}), true), ink_item(overlapping, {0})},
       true},
      {"a masked opaque child without alpha-is-shape",
       {masked(ink_item(a, {0})), ink_item(overlapping, {0})},
       false},
      {"an image with alpha of its own",
       {imaged(ink_item(a, {}), true), ink_item(overlapping, {0})},
       false},
      {"an image without alpha",
       {imaged(ink_item(a, {}), false), ink_item(overlapping, {0})},
       true},
      {"a group child", {group_of(ink_item(a, {})), ink_item(overlapping, {0})}, false},
      {"an infinite box with nothing overlapping",
       {ink_item(Rect{-inf, 0, 1, 1}, {0}), ink_item(apart, {0})},
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(knockout_children_disjoint(c.children), c.disjoint) << c.what;
  }
}

TEST(KnockoutChildrenDisjoint, LongListsFindTheOverlapWhereverItIs) {
  // 25 children (the merge sort) and 12 (the insertion sort), written right to left so the
  // sort matters: a row of apart overprints with one overlapping pair of different inks.
  for (std::size_t n : {std::size_t{12}, std::size_t{25}}) {
    // Steps of 5 put the overlap at 0, 5 and 10 in the short list and at 0 to 20 in the long one,
    // so it is found at the start, in the middle and near the end.
    for (std::size_t overlap_at = 0; overlap_at + 1 < n; overlap_at += 5) {
      std::vector<DisplayItem> children;
      for (std::size_t k = 0; k < n; ++k) {
        // Boxes are 10 wide with gaps of 10. For n = 12 the first starts at x 220 and the last at
        // 0.
        const double x = static_cast<double>(n - 1 - k) * 20;
        children.push_back(ink_item(Rect{x, 0, x + 10, 10}, {0}, true));
      }
      // The row must pass before the extra child is added; otherwise the false result below could
      // come from the row itself.
      EXPECT_TRUE(knockout_children_disjoint(children)) << n;
      // A child of other inks over the one at `overlap_at`.
      const Rect& under = children[overlap_at].bbox;
      // For a box at 220..230 the new one covers 225..235 and stops short of the next at 240, so
      // exactly one pair overlaps. The reference `under` may dangle after push_back and must not
      // be used past this line.
      children.push_back(ink_item(Rect{under.x0 + 5, 5, under.x1 + 5, 15}, {1}, true));
      EXPECT_FALSE(knockout_children_disjoint(children)) << n << " at " << overlap_at;
    }
  }
}

}  // namespace
}  // namespace tunsel
