// Soft masks in the tile renderer: alpha and luminosity masks with their backdrop and transfer
// table, the per-tile cache, masks under the item's transform, masks inside masks.
#include <gtest/gtest.h>

#include "raster/soft_mask_render.h"
#include "raster/tile_renderer.h"
#include "support/group_pages.h"
#include "support/raster_pages.h"
#include "support/tile_renderer_access.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

using testing::fill_rect_item;
using testing::ink_pairs;
using testing::soft_mask;

constexpr std::uint32_t kSide = 32;
constexpr std::size_t kPlane = kSide * kSide;
constexpr Rect kFull{0, 0, kSide, kSide};
constexpr Rect kLeftHalf{0, 0, 16, kSide};

std::array<std::uint8_t, 256> inverting_table() {
  std::array<std::uint8_t, 256> t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(255 - i);
  return t;
}

DisplayItem mask_fill(const Rect& r, float amount, float opacity = 1) {
  DisplayItem item = fill_rect_item(r, ink_pairs({{0, amount}}));
  item.opacity = opacity;
  return item;
}

TEST(SoftMaskRender, KindsBackdropsAndTransfer) {
  struct Case {
    const char* name;
    std::shared_ptr<const SoftMask> mask;
    int left, right;  // bytes at (4, 4) and (24, 4)
  };
  testing::GroupFlags half_opacity;
  half_opacity.isolated = true;
  half_opacity.opacity = 0.5f;
  const Case cases[] = {
      {"alpha mask painting nothing", soft_mask(SoftMaskKind::Alpha, {}), 0, 0},
      {"luminosity mask painting nothing, black backdrop",
       soft_mask(SoftMaskKind::Luminosity, {}, 0), 255, 255},
      {"luminosity mask painting nothing shows 1 - backdrop",
       soft_mask(SoftMaskKind::Luminosity, {}, 0.25f), 191, 191},
      {"luminosity mask with full ink over the left half",
       soft_mask(SoftMaskKind::Luminosity, {mask_fill(kLeftHalf, 1)}, 0.25f), 0, 191},
      {"luminosity mask with half ink over a full-ink backdrop",
       soft_mask(SoftMaskKind::Luminosity, {mask_fill(kLeftHalf, 0.5f)}, 1), 128, 0},
      {"alpha mask is the alpha its content paints, whatever its ink",
       soft_mask(SoftMaskKind::Alpha, {mask_fill(kLeftHalf, 0, 0.5f)}), 128, 0},
      {"alpha mask of a group inside it",
       soft_mask(SoftMaskKind::Alpha,
                 {testing::group_item({mask_fill(kLeftHalf, 1)}, half_opacity)}),
       128, 0},
      {"transfer table inverts after the conversion",
       soft_mask(SoftMaskKind::Luminosity, {mask_fill(kLeftHalf, 1)}, 0.25f, inverting_table()),
       255, 64},
      {"transfer table on an alpha mask painting nothing",
       soft_mask(SoftMaskKind::Alpha, {}, 0, inverting_table()), 255, 255},
  };
  TileRenderer r(kSide, 4, {}, true, nullptr);
  std::atomic<bool> flag{false};
  const PaintTarget& target = testing::paint_target(r, flag);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedMask m = render_soft_mask(target, *c.mask, {}, false);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), kPlane);
    EXPECT_EQ((*m)[4 * kSide + 4], c.left);
    EXPECT_EQ((*m)[4 * kSide + 24], c.right);
  }
  EXPECT_EQ(r.soft_mask_cache().size(), 0u);  // use_cache false stores nothing
}

TEST(SoftMaskRender, CacheSharesMasksAndEmptiesAtItsLimit) {
  std::vector<std::shared_ptr<const SoftMask>> masks;
  for (int i = 0; i < 33; ++i) masks.push_back(soft_mask(SoftMaskKind::Luminosity, {}, i / 40.0f));
  TileRenderer r(kSide, 1, {}, true, nullptr);
  std::atomic<bool> flag{false};
  const PaintTarget& target = testing::paint_target(r, flag);
  const SharedMask a = render_soft_mask(target, *masks[0], {}, true);
  EXPECT_EQ(render_soft_mask(target, *masks[0], {}, true).get(), a.get());
  for (int i = 1; i < 32; ++i) render_soft_mask(target, *masks[i], {}, true);
  EXPECT_EQ(r.soft_mask_cache().size(), 32u);
  render_soft_mask(target, *masks[32], {}, true);  // the 33rd empties the cache first
  EXPECT_EQ(r.soft_mask_cache().size(), 1u);
  EXPECT_NE(render_soft_mask(target, *masks[0], {}, true).get(), a.get());
}

// Renders `items` into one tile of a one-ink page, its origin at page pixel (x0, 0).
std::vector<std::uint8_t> render_items(std::vector<DisplayItem> items, const Affine& page = {},
                                       std::uint32_t x0 = 0) {
  DisplayList list;
  list.items = std::move(items);
  TileRenderer r(kSide, 1, {}, true, nullptr);
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 0; i < list.items.size(); ++i) indices.push_back(i);
  std::atomic<bool> flag{false};
  return r.render_tile(list, indices, page, x0, 0, flag);
}

TEST(SoftMaskRender, MasksApplyWhereTheirContentLies) {
  const auto hide_left = soft_mask(SoftMaskKind::Luminosity, {mask_fill(kLeftHalf, 1)});
  const auto hide_right = soft_mask(SoftMaskKind::Luminosity, {mask_fill({16, 0, 32, 32}, 1)});
  DisplayItem a = fill_rect_item({0, 0, 32, 16}, ink_pairs({{0, 1}}));  // top half
  a.soft_mask = hide_left;
  DisplayItem b = fill_rect_item({0, 16, 32, 32}, ink_pairs({{0, 0.5f}}));  // bottom half
  b.soft_mask = hide_right;
  // Two masks in one tile are kept apart by the cache.
  const auto two = render_items({a, b});
  EXPECT_EQ(two[4 * kSide + 4], 0);
  EXPECT_EQ(two[4 * kSide + 24], 255);
  EXPECT_EQ(two[24 * kSide + 4], 128);
  EXPECT_EQ(two[24 * kSide + 24], 0);

  // The mask's content follows the item's transform: at scale 2 the hidden part is 32 pixels
  // wide; in a tile starting at page pixel 24 only its last 8 columns show.
  DisplayItem full = fill_rect_item({0, 0, 100, 100}, ink_pairs({{0, 1}}));
  full.soft_mask = hide_left;
  const auto scaled = render_items({full}, Affine{2, 0, 0, 2, 0, 0}, 24);
  EXPECT_EQ(scaled[4 * kSide + 4], 0);
  EXPECT_EQ(scaled[4 * kSide + 12], 255);
}

TEST(SoftMaskRender, MasksInsideMasksAreBoundedInDepth) {
  // A chain of alpha masks, each one's content a full fill masked by the next; the last
  // paints nothing. Within the depth limit the chain hides the item; past it the mask deep
  // down is ignored (its fill paints unmasked), so the whole chain lets the item through.
  auto chain = [](int levels) {
    std::shared_ptr<const SoftMask> mask = soft_mask(SoftMaskKind::Alpha, {});
    for (int i = 1; i < levels; ++i) {
      DisplayItem item = mask_fill(kFull, 1);
      item.soft_mask = mask;
      mask = soft_mask(SoftMaskKind::Alpha, {item});
    }
    DisplayItem top = fill_rect_item(kFull, ink_pairs({{0, 1}}));
    top.soft_mask = mask;
    return top;
  };
  EXPECT_EQ(render_items({chain(10)})[8 * kSide + 8], 0);
  EXPECT_EQ(render_items({chain(limits::kMaxSoftMaskRenderDepth + 4)})[8 * kSide + 8], 255);
}

}  // namespace
}  // namespace tunsel
