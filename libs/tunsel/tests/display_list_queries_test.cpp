/*
 * Exercises two walks over a recorded display list: object_counts, which tallies objects and their
 * attributes, and build_warning_display_list, which derives a second list that marks overprinting.
 * In the derived list plane 0 marks any overprint and plane 1 marks white overprint, while normal
 * knockout paint becomes an eraser that sets both planes to 0. Groups are flattened on the way,
 * with their opacity multiplied into their children. The helpers at the top build small items and
 * groups for these walks.
 */
#include "tunsel/display_list_queries.h"

#include <memory>

#include <gtest/gtest.h>

namespace tunsel {
namespace {

// An empty list gives an ink vector that names no plane, which differs from one that names planes
// with amount 0.
InkVector pairs(std::initializer_list<InkPair> list) {
  InkPairs p;
  for (const InkPair& pair : list) p.push_back(pair);
  return InkVector(std::move(p));
}

// Items knock out by default; passing 0 makes the fill overprint.
DisplayItem fill(InkVector inks, std::uint8_t knockout = 1) {
  DisplayItem item;
  item.paint = ItemPaint(std::move(inks));
  item.shape = FillShape{};
  item.bbox = Rect{0, 0, 10, 10};
  item.knockout = knockout != 0;
  return item;
}

// The opacity is put on the group item and the children keep theirs, so a query has to combine the
// two itself.
DisplayItem group_of(std::vector<DisplayItem> children, float opacity = 1) {
  auto group = std::make_shared<GroupPaint>();
  group->items = std::move(children);
  DisplayItem item;
  item.paint = ItemPaint(std::shared_ptr<const GroupPaint>(std::move(group)));
  item.opacity = opacity;
  return item;
}

const InkVector cmyk_white = pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
const InkVector full_black = pairs({{0, 0}, {1, 0}, {2, 0}, {3, 1}});

// The ink pairs of a warning item, as (plane, amount).
std::vector<std::pair<int, float>> planes_of(const DisplayItem& item) {
  std::vector<std::pair<int, float>> out;
  // A stencil's inks sit one level down in its own paint. The paint reached must hold ink pairs,
  // because the pointer from inks() is dereferenced unchecked.
  const ItemPaint& paint = item.paint.stencil() ? item.paint.stencil()->paint : item.paint;
  for (const InkPair& p : paint.inks()->pairs()) out.emplace_back(p.colorant, p.amount);
  return out;
}

TEST(ObjectCounts, GroupChildrenAndAttributesAreCounted) {
  RecordedPage page;
  // One child carries both overprint and a blend mode, so it must raise three counts: fills,
  // with_overprint and with_blend_mode.
  DisplayItem overprinting = fill(full_black, 0);
  overprinting.blend_mode = BlendMode::Multiply;
  DisplayItem stroke = fill(full_black);
  stroke.shape = StrokeShape{};
  page.display_list.items = {group_of({fill(full_black), fill(cmyk_white), overprinting}, 0.5f),
                             stroke};
  auto image = std::make_shared<ImagePaint>();
  image->width = 30;
  image->height = 20;
  DisplayItem image_item;
  image_item.paint = ItemPaint(std::shared_ptr<const ImagePaint>(image));
  image_item.soft_mask = std::make_shared<SoftMask>();
  page.display_list.items.push_back(image_item);
  page.display_list.clips.resize(2);

  // The three fills are the group's children. The group itself counts as a transparency group, not
  // as a fill, and its opacity is counted once rather than again for each child. The image adds 30
  // × 20 = 600 pixels.
  ObjectCounts expected;
  expected.fills = 3;
  expected.strokes = 1;
  expected.images = 1;
  expected.image_pixels = 600;
  expected.clips = 2;
  expected.with_opacity = 1;
  expected.with_overprint = 1;
  expected.with_blend_mode = 1;
  expected.with_soft_mask = 1;
  expected.transparency_groups = 1;
  EXPECT_EQ(object_counts(page), expected);
}

TEST(WarningDisplayList, MarksAndErasers) {
  DisplayItem multiply_knockout = fill(full_black);
  multiply_knockout.blend_mode = BlendMode::Multiply;
  DisplayItem translucent = fill(full_black);
  translucent.opacity = 0.5f;
  translucent.alpha_is_shape = true;
  DisplayList list;
  // The four overprinting fills become marks and the translucent child becomes an eraser. The
  // Multiply knockout gives nothing, so six entries yield five items.
  list.items = {fill(cmyk_white, 0), fill(full_black, 0),
                fill(pairs({}), 0),  fill(InkVector(EveryColorant{0}), 0),
                multiply_knockout,   group_of({translucent}, 0.5f)};
  list.clips.resize(3);

  const DisplayList warning = build_warning_display_list(list);
  EXPECT_EQ(warning.clips.size(), 3u);
  ASSERT_EQ(warning.items.size(), 5u);  // the Multiply knockout item is left out
  using P = std::vector<std::pair<int, float>>;
  EXPECT_EQ(planes_of(warning.items[0]), (P{{0, 1}, {1, 1}}));  // white overprint
  EXPECT_EQ(planes_of(warning.items[1]), (P{{0, 1}}));          // black overprint
  EXPECT_EQ(planes_of(warning.items[2]), (P{{0, 1}, {1, 1}}));  // no inks at all
  // Ink for every colorant is not treated as white, even at amount 0, so plane 1 is not marked.
  EXPECT_EQ(planes_of(warning.items[3]), (P{{0, 1}}));          // every colorant
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(warning.items[i].knockout, 0);
    EXPECT_EQ(warning.items[i].opacity, 1.0f);
  }
  // The group is gone from the result and its child stands in its place, with 0.5 × 0.5 as
  // opacity. Its alpha_is_shape flag, set on the source, must be cleared.
  const DisplayItem& eraser = warning.items[4];
  EXPECT_EQ(planes_of(eraser), (P{{0, 0}, {1, 0}}));
  EXPECT_TRUE(eraser.knockout);
  EXPECT_FLOAT_EQ(eraser.opacity, 0.25f);  // its own opacity × the group's
  EXPECT_FALSE(eraser.alpha_is_shape);
}

// Three items go in and one comes out. A stencil painted with ink is marked through its mask,
// whereas a stencil painted with a pattern and an image with alpha leave no item.
TEST(WarningDisplayList, StencilsKeepTheirMaskAndPatternsDoNotErase) {
  auto mask = std::make_shared<StencilMask>();
  auto stencil = std::make_shared<StencilPaint>();
  stencil->mask = mask;
  stencil->paint = ItemPaint(cmyk_white);
  DisplayItem stencil_item;
  stencil_item.paint = ItemPaint(std::shared_ptr<const StencilPaint>(stencil));
  stencil_item.knockout = false;

  auto pattern_stencil = std::make_shared<StencilPaint>();
  pattern_stencil->mask = mask;
  pattern_stencil->paint =
      ItemPaint(std::shared_ptr<const TilingPaint>(std::make_shared<TilingPaint>()));
  DisplayItem pattern_item;
  pattern_item.paint = ItemPaint(std::shared_ptr<const StencilPaint>(pattern_stencil));

  auto image = std::make_shared<ImagePaint>();
  image->alpha = ImageAlpha{};
  DisplayItem image_with_alpha;
  image_with_alpha.paint = ItemPaint(std::shared_ptr<const ImagePaint>(image));

  DisplayList list;
  list.items = {stencil_item, pattern_item, image_with_alpha};
  const DisplayList warning = build_warning_display_list(list);
  ASSERT_EQ(warning.items.size(), 1u);
  ASSERT_NE(warning.items[0].paint.stencil(), nullptr);
  // Pointer equality shows that the mask is shared with the source and not copied.
  EXPECT_EQ(warning.items[0].paint.stencil()->mask, mask);
  EXPECT_EQ(planes_of(warning.items[0]).size(), 2u);  // white: both planes
}

TEST(DisplayListQueries, DeepGroupNestingIsWalkedWithoutRecursion) {
  DisplayItem item = fill(full_black, 0);
  const int depth = 5000;
  // Each pass wraps the previous item in a new group. The innermost fill overprints, so both walks
  // must get through 5000 levels to find it: one fill counted and one mark built.
  for (int i = 0; i < depth; ++i) item = group_of({item});
  RecordedPage page;
  page.display_list.items = {item};
  const ObjectCounts counts = object_counts(page);
  EXPECT_EQ(counts.transparency_groups, static_cast<std::uint64_t>(depth));
  EXPECT_EQ(counts.fills, 1u);
  EXPECT_EQ(build_warning_display_list(page.display_list).items.size(), 1u);
}

}  // namespace
}  // namespace tunsel
