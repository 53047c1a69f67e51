// The tile renderer: overprint and knockout, byte conversion, tile lifecycle, item rectangles
// and clip masks.
#include <cmath>

#include <gtest/gtest.h>

#include "raster/clip_mask.h"
#include "raster/tile_renderer.h"
#include "support/group_pages.h"
#include "support/raster_pages.h"
#include "support/tile_renderer_access.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

using testing::fill_rect_item;
using testing::ink_pairs;

constexpr std::uint32_t kSide = 32;
constexpr std::size_t kPlane = kSide * kSide;

std::vector<std::uint8_t> render_one_tile(const DisplayList& list, std::size_t inks,
                                          bool simulate_overprint = true) {
  TileRenderer r(kSide, inks, {}, simulate_overprint, nullptr);
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 0; i < list.items.size(); ++i) indices.push_back(i);
  std::atomic<bool> flag{false};
  return r.render_tile(list, indices, {}, 0, 0, flag);
}

std::uint8_t at(const std::vector<std::uint8_t>& tile, std::size_t ink, std::uint32_t x,
                std::uint32_t y) {
  return tile[ink * kPlane + y * kSide + x];
}

TEST(TileRenderer, OverprintKeepsOnlyWhatTheInkVectorLeavesOut) {
  const Rect full{0, 0, kSide, kSide};
  // The second fill covers the left half exactly and half of column 16 (coverage 128, so an
  // edge knockout leaves 1 − 128/255 of the cyan: byte 127).
  const Rect half{0, 0, 16.5, kSide};
  struct Case {
    const char* name;
    InkVector top;
    std::uint8_t knockout;
    bool simulate;
    std::uint8_t cyan_inside, cyan_edge, top_ink;
    std::size_t top_index;
  };
  const Case cases[] = {
      {"magenta alone, overprint on", ink_pairs({{1, 1}}), 0, true, 255, 255, 255, 1},
      {"magenta alone, overprint off", ink_pairs({{1, 1}}), 0, false, 0, 127, 255, 1},
      {"all four process inks listed", ink_pairs({{0, 0}, {1, 1}, {2, 0}, {3, 0}}), 0, true, 0, 127,
       255, 1},
      {"knockout item", ink_pairs({{1, 1}}), 1, true, 0, 127, 255, 1},
      {"spot over cyan, overprint on", ink_pairs({{4, 1}}), 0, true, 255, 255, 255, 4},
      {"spot over cyan, overprint off", ink_pairs({{4, 1}}), 0, false, 0, 127, 255, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayList list;
    list.items.push_back(fill_rect_item(full, ink_pairs({{0, 1}})));
    list.items.push_back(fill_rect_item(half, c.top, c.knockout));
    const auto tile = render_one_tile(list, 5, c.simulate);
    EXPECT_EQ(at(tile, 0, 3, 3), c.cyan_inside);
    EXPECT_EQ(at(tile, 0, 16, 3), c.cyan_edge);
    EXPECT_EQ(at(tile, 0, 20, 3), 255);  // outside the second fill
    EXPECT_EQ(at(tile, c.top_index, 3, 3), c.top_ink);
  }
}

TEST(TileRenderer, AFillOfNoInkKnocksOutWhatEveryKindOfPaintLeft) {
  // Ink 1 painted by each way of painting, then a knockout fill of ink 0 alone over the left
  // half: its zero of ink 1 must replace what lies there, however it got there.
  const Rect full{0, 0, kSide, kSide};
  const auto spot = [&] { return fill_rect_item(full, ink_pairs({{1, 1}})); };
  struct Case {
    const char* name;
    DisplayItem below;
    std::uint8_t ink1_right;
  };
  DisplayItem multiply = spot();
  multiply.blend_mode = BlendMode::Multiply;
  DisplayItem faint = spot();
  faint.opacity = 0.5f;
  auto samples = std::make_shared<ImagePaint>();
  samples->width = 1;
  samples->height = 1;
  samples->inks.set = ColorantSet::list({1});
  samples->inks.bytes = {255};
  DisplayItem image;
  image.shape = ImageRectShape{Affine{kSide, 0, 0, kSide, 0, 0}, 1, 1};
  image.bbox = full;
  image.paint = ItemPaint(std::shared_ptr<const ImagePaint>(std::move(samples)));
  std::vector<Case> cases;
  cases.push_back({"plain fill", spot(), 255});
  cases.push_back({"image", std::move(image), 255});
  cases.push_back({"blended fill", std::move(multiply), 255});
  cases.push_back({"fill at half opacity", std::move(faint), 128});
  cases.push_back({"every colorant", fill_rect_item(full, InkVector(EveryColorant{1})), 255});
  cases.push_back({"isolated group at half opacity",
                   testing::group_item({spot()}, {.isolated = true, .opacity = 0.5f}), 128});
  cases.push_back({"group painted through", testing::group_item({spot()}, {}), 255});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayList list;
    list.items.push_back(std::move(c.below));
    list.items.push_back(fill_rect_item({0, 0, kSide / 2, kSide}, ink_pairs({{0, 1}}), 1));
    const auto tile = render_one_tile(list, 3);
    EXPECT_EQ(at(tile, 1, 3, 3), 0);
    EXPECT_EQ(at(tile, 0, 3, 3), 255);
    EXPECT_EQ(at(tile, 1, 24, 3), c.ink1_right);
    EXPECT_EQ(at(tile, 2, 3, 3), 0);  // painted only by every colorant, and knocked out
  }
}

TEST(TileRenderer, InksBeyondTheTableAndEveryColorant) {
  DisplayList list;
  list.items.push_back(
      fill_rect_item({0, 0, 8, 8}, ink_pairs({{7, 1}, {kNoColorant, 1}, {2, 0.5f}})));
  list.items.push_back(fill_rect_item({8, 0, 16, 8}, InkVector(EveryColorant{1})));
  const auto tile = render_one_tile(list, 5);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(at(tile, k, 2, 2), k == 2 ? 128 : 0) << k;
    EXPECT_EQ(at(tile, k, 10, 2), 255) << k;  // spots included
  }
}

TEST(TileRenderer, AmountsBecomeBytes) {
  const std::pair<float, std::uint8_t> cases[] = {{1.2f, 255}, {-0.1f, 0},  {0.5f, 128},
                                                  {0.001f, 0}, {0.002f, 1}, {NAN, 0}};
  for (auto [amount, byte] : cases) {
    DisplayList list;
    list.items.push_back(fill_rect_item({0, 0, kSide, kSide}, InkVector(EveryColorant{amount})));
    EXPECT_EQ(at(render_one_tile(list, 1), 0, 5, 5), byte) << amount;
  }
  // Opacity scales the move towards the amount.
  DisplayList list;
  list.items.push_back(fill_rect_item({0, 0, kSide, kSide}, ink_pairs({{0, 1}})));
  list.items.back().opacity = 0.5f;
  EXPECT_EQ(at(render_one_tile(list, 1), 0, 5, 5), 128);
}

TEST(TileRenderer, BlendModesOnTheOpaquePage) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::size_t inks;
    std::uint8_t expected;  // ink 0 where the top fill lies over the bottom one
  };
  const Case cases[] = {
      {"normal", 0, 4, 128},
      {"multiply darkens as on paper", 1, 4, 191},  // 1 − 0.5 × 0.5 = 0.75
      {"screen lightens", 2, 4, 64},                // 1 − (0.5 + 0.5 − 0.25) = 0.25
      {"luminosity on two inks is normal", 15, 2, 128},
  };
  for (const Case& c : cases) {
    DisplayList list;
    list.items.push_back(fill_rect_item({0, 0, kSide, kSide}, ink_pairs({{0, 0.5f}})));
    list.items.push_back(fill_rect_item({0, 0, kSide, kSide}, ink_pairs({{0, 0.5f}})));
    list.items.back().blend_mode = static_cast<BlendMode>(c.mode);
    EXPECT_EQ(at(render_one_tile(list, c.inks), 0, 4, 4), c.expected) << c.name;
  }
}

TEST(TileRenderer, TilesDoNotLeakIntoEachOther) {
  DisplayList list;
  list.items.push_back(fill_rect_item({2, 2, 30, 30}, ink_pairs({{0, 1}})));
  list.items.push_back(fill_rect_item({100, 100, 120, 120}, ink_pairs({{1, 1}})));
  TileRenderer r(kSide, 2, {}, true, nullptr);
  std::atomic<bool> flag{false};
  const std::vector<std::uint32_t> first{0}, second{1};
  const auto a = r.render_tile(list, first, {}, 0, 0, flag);
  EXPECT_EQ(at(a, 0, 10, 10), 255);
  // An item outside the tile: every byte 0, nothing of the first tile left over.
  const auto b = r.render_tile(list, second, {}, 0, 0, flag);
  EXPECT_EQ(b, std::vector<std::uint8_t>(2 * kPlane, 0));
  const auto c = r.render_tile(list, second, {}, 96, 96, flag);
  EXPECT_EQ(at(c, 1, 10, 10), 255);
  EXPECT_EQ(at(c, 0, 10, 10), 0);
}

TEST(TileRenderer, ItemPixelRectangles) {
  TileRenderer r(kSide, 1, {}, true, nullptr);
  struct Case {
    Rect box;
    std::optional<PixelRect> expected;
  };
  const Case cases[] = {
      {{-5, 3, -0.5, 9}, PixelRect{0, 2, 1, 10}},
      {{-5, 3, -1.5, 9}, std::nullopt},
      {{2.5, 3.2, 7.9, 8}, PixelRect{1, 2, 9, 9}},
      {{10, 10, 1e300, 1e300}, PixelRect{9, 9, kSide, kSide}},
      {{NAN, 0, 5, 5}, std::nullopt},
      {{0, 0, INFINITY, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    DisplayItem item = fill_rect_item({0, 0, 1, 1}, ink_pairs({{0, 1}}));
    item.bbox = c.box;
    EXPECT_EQ(r.item_pixel_rect(item, {}, false), c.expected) << c.box.x0 << " " << c.box.x1;
  }
}

TEST(ClipMask, FullEmptyPartialAndNesting) {
  ClipTable clips;
  clips.push_back(testing::rect_clip({-10, -10, 100, 100}, clips));    // 0 covers the tile
  clips.push_back(testing::rect_clip({50, 50, 60, 60}, clips));        // 1 misses it
  clips.push_back(testing::rect_clip({0, 0, 10, 10}, clips, 1));       // 2 inside a miss
  clips.push_back(testing::rect_clip({0, 0, 16, kSide}, clips, 0));    // 3 left half
  clips.push_back(testing::rect_clip({0, 0, kSide, 16.5}, clips, 3));  // 4 top half of 3
  TileRenderer r(kSide, 1, {}, true, nullptr);
  const PaintTarget& target = testing::paint_target(r);
  EXPECT_EQ(build_clip_mask(target, clips, 0, {}, false).kind, ClipMask::Kind::Full);
  EXPECT_EQ(build_clip_mask(target, clips, 1, {}, false).kind, ClipMask::Kind::Empty);
  EXPECT_EQ(build_clip_mask(target, clips, 2, {}, false).kind, ClipMask::Kind::Empty);
  const ClipMask quarter = build_clip_mask(target, clips, 4, {}, false);
  ASSERT_EQ(quarter.kind, ClipMask::Kind::Partial);
  const auto& m = *quarter.mask;
  EXPECT_EQ(m[3 * kSide + 3], 255);
  EXPECT_EQ(m[3 * kSide + 20], 0);
  EXPECT_EQ(m[20 * kSide + 3], 0);
  EXPECT_EQ(m[16 * kSide + 3], 128);     // the half-covered row, times the full left clip
  EXPECT_EQ(r.clip_cache().size(), 0u);  // use_cache false stores nothing
}

TEST(ClipMask, RectanglesThatHoldTheTileMaskAsTheirRasterWould) {
  // A rectangle clip is known to hold the whole tile without being drawn; each case is built
  // once so and once from the same rectangle with a fifth corner on one edge (no rectangle
  // any more, so drawn), and both masks must agree.
  struct Case {
    Rect rect;
    Affine device;
  };
  const double s = kSide;
  const Case cases[] = {
      {{0, 0, s, s}, {}},               // edges on the tile's edges
      {{-3, -3, s + 0.25, s + 7}, {}},  // well around it
      {{0.001, 0, s, s}, {}},           // one edge a little inside
      {{0, 0, s - 0.001, s}, {}},
      {{0.5, 0, s, s}, {}},  // half a pixel inside
      {{0, 0, s, s - 0.5}, {}},
      {{0, 0, s, s}, {-1, 0, 0, 1, s, 0}},         // mirrored
      {{0, 0, s, s}, {0, 1, -1, 0, s, 0}},         // a quarter turn
      {{0, 0, s / 2, s / 4}, {2, 0, 0, 4, 0, 0}},  // scaled onto the tile
      {{-s, -s, 2 * s, 2 * s}, {0.7071, 0.7071, -0.7071, 0.7071, s / 2, -s / 2}},  // turned 45°
      {{0, 0, NAN, s}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(
        std::vector<double>{c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1, c.device.a, c.device.b}));
    ClipTable clips;
    clips.push_back(testing::rect_clip(c.rect, clips));
    ClipEntry drawn = testing::rect_clip(c.rect, clips);
    Path path;
    path.move_to({c.rect.x0, c.rect.y0});
    path.line_to({(c.rect.x0 + c.rect.x1) / 2, c.rect.y0});
    path.line_to({c.rect.x1, c.rect.y0});
    path.line_to({c.rect.x1, c.rect.y1});
    path.line_to({c.rect.x0, c.rect.y1});
    path.close();
    drawn.path = std::make_shared<const Path>(std::move(path));
    clips.push_back(std::move(drawn));
    TileRenderer r(kSide, 1, {}, true, nullptr);
    const PaintTarget& target = testing::paint_target(r);
    const ClipMask known = build_clip_mask(target, clips, 0, c.device, false);
    const ClipMask raster = build_clip_mask(target, clips, 1, c.device, false);
    ASSERT_EQ(known.kind, raster.kind);
    if (known.kind == ClipMask::Kind::Partial) {
      EXPECT_EQ(known.not_full, raster.not_full);
      EXPECT_EQ(*known.mask, *raster.mask);
    }
  }
}

TEST(ClipMask, AMaskOfSomeRowsIsThoseRowsOfTheWholeMask) {
  ClipTable clips;
  clips.push_back(testing::rect_clip({0, 0, 16, kSide}, clips));           // 0 left half
  clips.push_back(testing::rect_clip({-1, 3.25, kSide, 16.5}, clips, 0));  // 1 a band of 0
  TileRenderer r(kSide, 1, {}, true, nullptr);
  const PaintTarget& target = testing::paint_target(r);
  const ClipMask whole = build_clip_mask(target, clips, 1, {}, false);
  ASSERT_EQ(whole.kind, ClipMask::Kind::Partial);
  const ClipMask band = build_clip_mask_in_rows(target, clips, 1, {}, 2, 17);
  ASSERT_EQ(band.kind, ClipMask::Kind::Partial);
  EXPECT_EQ(band.not_full, (PixelRect{0, 2, kSide, 17}));
  for (std::uint32_t i = 2 * kSide; i < 17 * kSide; ++i) {
    ASSERT_EQ((*band.mask)[i], (*whole.mask)[i]) << i;
  }
  EXPECT_EQ(build_clip_mask_in_rows(target, clips, 1, {}, 20, 30).kind, ClipMask::Kind::Empty);
  // Rows wholly inside both clips' full parts: full there, though not on the tile.
  clips.push_back(testing::rect_clip({-1, -1, kSide + 1.0, 16.5}, clips));  // 2 top half
  EXPECT_EQ(build_clip_mask_in_rows(target, clips, 2, {}, 4, 16).kind, ClipMask::Kind::Full);
  EXPECT_EQ(build_clip_mask(target, clips, 2, {}, false).kind, ClipMask::Kind::Partial);
}

TEST(ClipMask, ItsExtentIsFoundInEveryColumn) {
  // The masks are scanned many bytes at a time: a side that is no multiple of that, and the
  // one column that matters at each place in turn.
  constexpr std::uint32_t side = 37;
  const double s = side;
  TileRenderer r(side, 1, {}, true, nullptr);
  const PaintTarget& target = testing::paint_target(r);
  for (std::uint32_t x = 0; x < side; ++x) {
    SCOPED_TRACE(x);
    const double half = x + 0.5;
    ClipTable clips;
    clips.push_back(testing::rect_clip({-1, -1, half, s + 1}, clips));           // full left of x
    clips.push_back(testing::rect_clip({half, -1, s + 1, s + 1}, clips));        // full right of x
    clips.push_back(testing::rect_clip({half, s - 1, x + 1.0, s}, clips));       // a last-row half
    clips.push_back(testing::rect_clip({x + 0.999, s - 1, x + 1.0, s}, clips));  // below a step
    const ClipMask left = build_clip_mask(target, clips, 0, {}, false);
    ASSERT_EQ(left.kind, ClipMask::Kind::Partial);
    EXPECT_EQ(left.not_full, (PixelRect{x, 0, side, side}));
    const ClipMask right = build_clip_mask(target, clips, 1, {}, false);
    ASSERT_EQ(right.kind, ClipMask::Kind::Partial);
    EXPECT_EQ(right.not_full, (PixelRect{0, 0, x + 1, side}));
    const ClipMask dot = build_clip_mask(target, clips, 2, {}, false);
    ASSERT_EQ(dot.kind, ClipMask::Kind::Partial);
    EXPECT_EQ((*dot.mask)[(side - 1) * side + x], 128);
    EXPECT_EQ(build_clip_mask(target, clips, 3, {}, false).kind, ClipMask::Kind::Empty);
  }
}

TEST(ClipMask, APartialMaskIsAppliedOnlyWhereItIsBelowFull) {
  ClipTable clips;
  clips.push_back(testing::rect_clip({-10, -10, kSide - 0.5, 100}, clips));  // last column half
  clips.push_back(testing::rect_clip({-10, 4.5, 100, 100}, clips, 0));       // and rows from 4.5
  TileRenderer r(kSide, 1, {}, true, nullptr);
  const PaintTarget& target = testing::paint_target(r);
  const ClipMask column = build_clip_mask(target, clips, 0, {}, false);
  ASSERT_EQ(column.kind, ClipMask::Kind::Partial);
  EXPECT_EQ(column.not_full, (PixelRect{kSide - 1, 0, kSide, kSide}));
  const ClipMask corner = build_clip_mask(target, clips, 1, {}, false);
  ASSERT_EQ(corner.kind, ClipMask::Kind::Partial);
  EXPECT_EQ(corner.not_full, (PixelRect{0, 0, kSide, kSide}));
  EXPECT_EQ((*corner.mask)[4 * kSide + kSide - 1], 64);  // half of the half column

  // The clip, then the outer mask, inside the item's rectangle only.
  std::vector<std::uint8_t> coverage(kSide * kSide, 200);
  const std::vector<std::uint8_t> outer(kSide * kSide, 128);
  apply_clip(coverage.data(), column, outer.data(), kSide, {8, 0, kSide, 2});
  EXPECT_EQ(coverage[kSide - 1], 50);               // 200 × 128 / 255 = 100, × 128 / 255 = 50
  EXPECT_EQ(coverage[kSide - 2], 100);              // the clip is full there
  EXPECT_EQ(coverage[7], 200);                      // left of the rectangle
  EXPECT_EQ(coverage[2 * kSide + kSide - 1], 200);  // below it
}

TEST(ClipMask, CacheSharesMasksAndEmptiesAtItsLimit) {
  ClipTable clips;
  for (int i = 0; i < 130; ++i)
    clips.push_back(testing::rect_clip({0, 0, 10.5 + i * 0.01, 20}, clips));
  TileRenderer r(kSide, 1, {}, true, nullptr);
  const PaintTarget& target = testing::paint_target(r);
  const ClipMask a = build_clip_mask(target, clips, 0, {}, true);
  const ClipMask b = build_clip_mask(target, clips, 0, {}, true);
  ASSERT_EQ(a.kind, ClipMask::Kind::Partial);
  EXPECT_EQ(a.mask.get(), b.mask.get());
  for (std::uint32_t i = 1; i < 128; ++i) build_clip_mask(target, clips, i, {}, true);
  EXPECT_EQ(r.clip_cache().size(), 128u);
  build_clip_mask(target, clips, 128, {}, true);  // the 129th empties the cache first
  EXPECT_EQ(r.clip_cache().size(), 1u);
}

TEST(ClipMask, PartialMasksKeepToTheCachesBytes) {
  // On 256-pixel tiles the byte bound holds 16 partial masks; masks that hold no array
  // (the whole tile inside the clip) never count against it.
  constexpr std::uint32_t side = 256;
  constexpr std::size_t fit = limits::kMaxCachedClipMaskBytes / (side * side);
  ClipTable clips;
  for (std::size_t i = 0; i <= fit; ++i)
    clips.push_back(testing::rect_clip({0, 0, 10.5 + double(i) * 0.01, 20}, clips));
  const auto whole = static_cast<std::uint32_t>(clips.size());
  clips.push_back(testing::rect_clip({-1, -1, side + 1.0, side + 1.0}, clips));
  TileRenderer r(side, 1, {}, true, nullptr);
  const PaintTarget& target = testing::paint_target(r);
  ASSERT_EQ(build_clip_mask(target, clips, whole, {}, true).kind, ClipMask::Kind::Full);
  for (std::uint32_t i = 0; i < fit; ++i) {
    ASSERT_EQ(build_clip_mask(target, clips, i, {}, true).kind, ClipMask::Kind::Partial);
  }
  EXPECT_EQ(r.clip_cache().size(), fit + 1);
  EXPECT_EQ(r.clip_cache().partial_bytes(), limits::kMaxCachedClipMaskBytes);
  build_clip_mask(target, clips, std::uint32_t(fit), {}, true);
  EXPECT_EQ(r.clip_cache().size(), 1u);  // the mask past the bound emptied the cache first
  EXPECT_EQ(r.clip_cache().partial_bytes(), std::size_t{side} * side);
}

TEST(ClipMask, ClippedItemsPaintOnlyInsideTheirClip) {
  DisplayList list;
  list.clips.push_back(testing::rect_clip({0, 0, 16, kSide}, list.clips));
  list.clips.push_back(testing::rect_clip({40, 40, 50, 50}, list.clips));
  list.items.push_back(fill_rect_item({0, 0, kSide, kSide}, ink_pairs({{0, 1}}), 1, 0));
  list.items.push_back(fill_rect_item({0, 0, kSide, kSide}, ink_pairs({{1, 1}}), 1, 1));
  const auto tile = render_one_tile(list, 2);
  EXPECT_EQ(at(tile, 0, 5, 5), 255);
  EXPECT_EQ(at(tile, 0, 20, 5), 0);
  EXPECT_EQ(at(tile, 1, 5, 5), 0);  // its clip misses the tile
  EXPECT_EQ(at(tile, 1, 20, 5), 0);
}

}  // namespace
}  // namespace tunsel
