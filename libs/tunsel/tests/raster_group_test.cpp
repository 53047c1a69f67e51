// Transparency groups in the tile renderer: isolated, non-isolated and knockout groups, blend
// modes and overprint inside groups, the group buffers' pool, and independence of the result
// from tiling and threads on pages full of groups and soft masks.
#include <cmath>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "raster/tile_renderer.h"
#include "support/group_pages.h"
#include "support/raster_pages.h"

namespace tunsel {
namespace {

using testing::fill_rect_item;
using testing::group_item;
using testing::GroupFlags;
using testing::ink_pairs;

constexpr std::uint32_t kSide = 32;
constexpr std::size_t kPlane = kSide * kSide;
constexpr Rect kFull{0, 0, kSide, kSide};

std::vector<std::uint8_t> render_one_tile(const DisplayList& list, std::size_t inks) {
  TileRenderer r(kSide, inks, {}, true, nullptr);
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 0; i < list.items.size(); ++i) indices.push_back(i);
  std::atomic<bool> flag{false};
  return r.render_tile(list, indices, {}, 0, 0, flag);
}

// The bytes of every ink at pixel (8, 8).
std::vector<int> inks_at_pixel(const std::vector<std::uint8_t>& tile, std::size_t inks) {
  std::vector<int> v;
  for (std::size_t k = 0; k < inks; ++k) v.push_back(tile[k * kPlane + 8 * kSide + 8]);
  return v;
}

// A full-tile fill; knockout 1 replaces every ink, 0 overprints the inks it leaves out.
DisplayItem fill(InkVector inks, std::uint8_t knockout = 1, float opacity = 1,
                 std::uint8_t blend = 0) {
  DisplayItem item = fill_rect_item(kFull, std::move(inks), knockout);
  item.opacity = opacity;
  item.blend_mode = static_cast<BlendMode>(blend);
  return item;
}

GroupFlags flags(bool isolated, bool knockout, float opacity = 1, std::uint8_t blend = 0) {
  GroupFlags f;
  f.isolated = isolated;
  f.knockout = knockout;
  f.opacity = opacity;
  f.blend_mode = static_cast<BlendMode>(blend);
  return f;
}

const InkVector kCyanHalf = ink_pairs({{0, 0.5f}});
const InkVector kCyan = ink_pairs({{0, 1}});
const InkVector kMagenta = ink_pairs({{1, 1}});
const InkVector kSpot = ink_pairs({{4, 1}});

TEST(GroupCompositing, EdgeCases) {
  struct Case {
    const char* name;
    std::size_t inks;
    std::function<std::vector<DisplayItem>()> items;
    std::vector<int> expected;  // ink bytes at the sample pixel
  };
  const Case cases[] = {
      {"overprint on the page keeps the cyan",
       5,
       [] {
         return std::vector{fill(kCyanHalf), fill(kSpot, 0)};
       },
       {128, 0, 0, 0, 255}},
      {"knockout on the page clears the cyan",
       5,
       [] {
         return std::vector{fill(kCyanHalf), fill(kSpot, 1)};
       },
       {0, 0, 0, 0, 255}},
      {"overprint in an isolated group keeps what the group painted",
       5,
       [] {
         return std::vector{fill(kCyanHalf),
                            group_item({fill(kMagenta), fill(kSpot, 0)}, flags(true, false))};
       },
       {0, 255, 0, 0, 255}},
      {"overprint in a non-isolated group at alpha 1 keeps the backdrop",
       5,
       [] {
         return std::vector{fill(kCyanHalf),
                            group_item({fill(kSpot, 0)}, flags(false, false, 0.5f))};
       },
       {128, 0, 0, 0, 128}},
      {"multiply 0.5 over 0.5 in a group darkens to 0.75",
       5,
       [] {
         return std::vector{
             group_item({fill(kCyanHalf), fill(kCyanHalf, 1, 1, 1)}, flags(true, false))};
       },
       {191, 0, 0, 0, 0}},
      {"a Multiply group over the page",
       5,
       [] {
         return std::vector{fill(kCyanHalf),
                            group_item({fill(kCyanHalf)}, flags(true, false, 1, 1))};
       },
       {191, 0, 0, 0, 0}},
      {"luminosity on a two-ink page is Normal inside a group",
       2,
       [] {
         return std::vector{
             group_item({fill(kCyanHalf), fill(ink_pairs({{0, 0.2f}, {1, 0.7f}}), 1, 1, 15)},
                        flags(true, false))};
       },
       {51, 179}},
      {"knockout element of alpha 0 resets a non-isolated knockout group to its backdrop",
       5,
       [] {
         return std::vector{fill(kCyanHalf),
                            group_item({fill(kMagenta), fill(kMagenta, 1, 0)}, flags(false, true))};
       },
       {128, 0, 0, 0, 0}},
      {"knockout element of alpha 0 leaves an isolated knockout group transparent",
       5,
       [] {
         return std::vector{fill(kCyanHalf),
                            group_item({fill(kMagenta), fill(kMagenta, 1, 0)}, flags(true, true))};
       },
       {128, 0, 0, 0, 0}},
      {"a non-isolated group inside a knockout group starts from its initial backdrop",
       5,
       [] {
         // The Multiply fill meets nothing (the knockout group is isolated), not the magenta.
         DisplayItem inner =
             group_item({fill(ink_pairs({{2, 1}}), 1, 0.5f, 1)}, flags(false, false));
         return std::vector{fill(kCyanHalf),
                            group_item({fill(kMagenta), inner}, flags(true, true))};
       },
       {64, 0, 128, 0, 0}},
      {"in a knockout group a half-transparent element replaces the one under it",
       5,
       [] {
         return std::vector{group_item({fill(kCyan), fill(kMagenta, 1, 0.5f)}, flags(true, true))};
       },
       {0, 128, 0, 0, 0}},
      {"without knockout the same elements mix",
       5,
       [] {
         return std::vector{group_item({fill(kCyan), fill(kMagenta, 1, 0.5f)}, flags(true, false))};
       },
       {128, 128, 0, 0, 0}},
      {"a non-isolated group takes its backdrop out before its alpha applies",
       5,
       [] {
         return std::vector{fill(kCyan),
                            group_item({fill(kMagenta, 1, 0.5f)}, flags(false, false, 0.5f))};
       },
       {191, 64, 0, 0, 0}},
      {"an isolated group zeroes the inks it does not paint",
       5,
       [] {
         return std::vector{fill(kCyanHalf), group_item({fill(kMagenta, 0)}, flags(true, false))};
       },
       {0, 255, 0, 0, 0}},
      {"an ink listed twice moves twice on the page",
       5,
       [] {
         return std::vector{fill(ink_pairs({{0, 1}, {0, 1}}), 0, 0.5f)};
       },
       {191, 0, 0, 0, 0}},
      {"an ink listed twice composites once in a group",
       5,
       [] {
         return std::vector{
             group_item({fill(ink_pairs({{0, 1}, {0, 1}}), 0, 0.5f)}, flags(true, false))};
       },
       {128, 0, 0, 0, 0}},
      {"a group's opacity scales what it paints",
       5,
       [] {
         return std::vector{group_item({fill(kCyan), fill(kMagenta, 0)}, flags(true, false, 0.5f))};
       },
       {128, 128, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayList list;
    list.items = c.items();
    EXPECT_EQ(inks_at_pixel(render_one_tile(list, c.inks), c.inks), c.expected);
  }
}

TEST(GroupCompositing, SoftMaskByteScalesTheGroupAlpha) {
  // A luminosity mask that paints nothing over backdrop 0.5 reads 128 everywhere.
  GroupFlags f = flags(true, false);
  f.soft_mask = testing::soft_mask(SoftMaskKind::Luminosity, {}, 0.5f);
  DisplayList list;
  list.items = {group_item({fill(kCyan)}, f)};
  EXPECT_EQ(inks_at_pixel(render_one_tile(list, 4), 4), (std::vector<int>{128, 0, 0, 0}));
  // The same mask on a leaf, on the page (the direct path) and inside an isolated group.
  DisplayItem masked = fill(kCyan);
  masked.soft_mask = f.soft_mask;
  list.items = {masked};
  EXPECT_EQ(inks_at_pixel(render_one_tile(list, 4), 4)[0], 128);
  list.items = {group_item({masked}, flags(true, false))};
  EXPECT_EQ(inks_at_pixel(render_one_tile(list, 4), 4)[0], 128);
}

TEST(GroupCompositing, ImagePixelsMaskedOutStillKnockOutByShape) {
  // A one-sample magenta image whose own alpha is 0: nothing where no knockout group is open,
  // but inside one it resets the pixel to the group's backdrop.
  auto image = std::make_shared<ImagePaint>();
  image->width = image->height = 1;
  image->inks.set = ColorantSet::list(ColorantList{1});
  image->inks.bytes = {255};
  image->alpha = ImageAlpha{{0}, 1, 1};
  DisplayItem item;
  item.paint = ItemPaint(std::shared_ptr<const ImagePaint>(image));
  item.shape = ImageRectShape{Affine{kSide, 0, 0, kSide, 0, 0}, 1, 1};
  item.bbox = kFull;
  struct Case {
    const char* name;
    bool knockout;
    int magenta;
  };
  for (const Case& c : {Case{"plain group", false, 255}, Case{"knockout group", true, 0}}) {
    DisplayList list;
    list.items = {fill(kCyanHalf),
                  group_item({fill(kMagenta), item}, flags(false, c.knockout, 0.999f))};
    const auto bytes = inks_at_pixel(render_one_tile(list, 4), 4);
    EXPECT_EQ(bytes[1], c.magenta) << c.name;
    EXPECT_EQ(bytes[0], c.knockout ? 128 : 0) << c.name;
  }
}

TEST(GroupCompositing, GroupClipDecidesOnlyWhetherTheGroupIsPainted) {
  DisplayList list;
  list.clips.push_back(testing::rect_clip({100, 100, 110, 110}, list.clips));  // misses the tile
  list.clips.push_back(testing::rect_clip({0, 0, 16, kSide}, list.clips));     // left half
  DisplayItem missed = group_item({fill(kCyan)}, flags(true, false, 0.5f));
  missed.clip = 0;
  DisplayItem half = group_item({fill(kMagenta)}, flags(true, false, 0.5f));
  half.clip = 1;
  list.items = {missed, half};
  const auto tile = render_one_tile(list, 2);
  EXPECT_EQ(tile[0 * kPlane + 8 * kSide + 8], 0);     // the missed group paints nothing
  EXPECT_EQ(tile[1 * kPlane + 8 * kSide + 24], 128);  // children keep their own (absent) clip
}

TEST(GroupBuffers, PoolKeepsSixteenPlanesOfTheLengthAsked) {
  PlanePool pool;
  for (int i = 0; i < 17; ++i) pool.give(std::vector<float>(kPlane, 1.0f));
  EXPECT_EQ(pool.size(), 16u);  // the 17th is freed
  pool.give({});
  EXPECT_EQ(pool.size(), 16u);                          // an empty plane never enters
  EXPECT_EQ(pool.take(2 * kPlane).size(), 2 * kPlane);  // no such length: a new zeroed plane
  EXPECT_EQ(pool.size(), 16u);
  EXPECT_EQ(pool.take(kPlane)[0], 1.0f);  // a pooled one, contents as left
  EXPECT_EQ(pool.size(), 15u);
}

TEST(GroupBuffers, WarmRendererReusesItsPlanesAndChecksTheStack) {
  DisplayList list;
  list.items = {group_item({fill(kCyan), fill(kMagenta, 0)}, flags(false, true, 0.5f))};
  TileRenderer r(kSide, 3, {}, true, nullptr);
  std::atomic<bool> flag{false};
  const std::vector<std::uint32_t> all{0};
  const auto first = r.render_tile(list, all, {}, 0, 0, flag);
  // Colour, alpha and own alpha went back to the pool; a second tile takes them again.
  EXPECT_EQ(r.plane_pool().size(), 3u);
  EXPECT_EQ(r.render_tile(list, all, {}, 0, 0, flag), first);
  EXPECT_EQ(r.plane_pool().size(), 3u);
  EXPECT_FALSE(r.group_open());

  r.push_group_buffer({0, 0, kSide, kSide}, true, false);
  r.push_group_buffer({0, 0, kSide, kSide}, true, true);
  EXPECT_TRUE(r.in_knockout_group());
  try {
    r.pop_group_buffer(1);  // a buffer was pushed above the one expected on top
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "pushed above");
  }
}

TEST(GroupBuffers, NestingPastTheLimitPaintsIntoTheEnclosingGroup) {
  // 40 isolated groups inside each other, each at opacity 0.99 around one cyan fill: the
  // renderer holds at most limits::kMaxOpenGroups buffers and still paints every level's
  // opacity.
  DisplayItem item = fill(kCyan);
  for (int i = 0; i < 40; ++i) item = group_item({item}, flags(true, false, 0.99f));
  DisplayList list;
  list.items = {item};
  TileRenderer r(kSide, 1, {}, true, nullptr);
  std::atomic<bool> flag{false};
  const std::vector<std::uint32_t> all{0};
  const auto tile = r.render_tile(list, all, {}, 0, 0, flag);
  EXPECT_EQ(tile[8 * kSide + 8], static_cast<int>(std::pow(0.99f, 40) * 255 + 0.5f));
  EXPECT_LE(r.plane_pool().size(), 16u);
}

TEST(GroupRendering, ResultDoesNotDependOnTilesOrThreads) {
  const double w = 220, h = 170;
  const DisplayList list = testing::random_transparency_page(5, 50, w, h, 5);
  RenderOptions options;
  options.dpi = 110;
  testing::expect_same_planes_for_any_tiling(list, 5, w, h, options);
}

}  // namespace
}  // namespace tunsel
