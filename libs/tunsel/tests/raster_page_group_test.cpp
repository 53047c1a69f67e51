// The page group is isolated: a blend mode meets the transparent page where nothing is painted
// yet and shows its source unblended there, and the paper only comes in under the finished
// page. Where something is painted, it blends with that on complemented amounts.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/page_group.h"
#include "support/fixture_pages.h"
#include "tunsel/record.h"

namespace tunsel {
namespace {

struct Probe {
  const char* where;
  std::uint32_t x, y;       // pixel at 72 dpi, from the top left
  std::array<int, 4> cmyk;  // expected bytes
  int tolerance;
};

TEST(RasterPageGroup, BlendModesOverBarePaperAndOverInk) {
  struct Case {
    const char* file;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      // Cyan 0.6 in Difference inside a non-isolated group, half over a yellow fill. By hand:
      // over the paper the backdrop is transparent, so the source is left as it is; over the
      // yellow, backdrop (1, 1, 0, 1) and source (0.4, 1, 1, 1) complemented give
      // |b - s| = (0.6, 0, 1, 0), which complements back to C 0.4, M 1, Y 0, K 1.
      {"blend-difference-page.pdf",
       {{"over the paper", 150, 72, {153, 0, 0, 0}, 0},
        {"over the yellow", 80, 72, {102, 255, 0, 255}, 0},
        {"the yellow alone", 20, 72, {0, 0, 255, 0}, 0}}},
      // A Color-blended gradient (magenta 0.25 to 0.75 over yellow 1) in a knockout group,
      // with a hole knocked into it by an element of alpha 0: over the paper the gradient
      // shows unblended; in the hole the group's start shows, which is nothing.
      {"blend-color-knockout.pdf",
       {{"gradient left of the hole", 48, 72, {0, 80, 255, 0}, 2},
        {"gradient above the hole", 120, 30, {0, 128, 255, 0}, 2},
        {"in the hole", 120, 72, {0, 0, 0, 0}, 0}}},
      // A cyan-magenta gradient in Screen through a mask of white (left) and 50 % grey
      // (right): unblended over the paper, half strength on the right.
      {"blend-screen-mask.pdf",
       {{"left, full mask", 48, 72, {185, 70, 0, 0}, 2},
        {"right, half mask", 192, 72, {35, 92, 0, 0}, 2},
        {"outside the clip", 230, 72, {0, 0, 0, 0}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RecordedPage page = testing::record_fixture_page("transparency", c.file);
    ASSERT_EQ(page.colorants.size(), 4u);
    const auto planes = testing::render_recorded(page, 72);
    const auto w = static_cast<std::uint32_t>(page.width_pt);
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(p.where);
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(planes[k][p.y * w + p.x], p.cmyk[k], p.tolerance) << "ink " << k;
      }
    }
  }
}

TEST(RasterPageGroup, OnlyPagesThatBlendAreDrawnThroughTheIsolatedGroup) {
  // Recording keeps the page's items as they are; the renderer draws a page that blends
  // through a list whose items up to the last that blends sit in one isolated group.
  const RecordedPage plain = testing::record_fixture_page("transparency", "knockout-group.pdf");
  EXPECT_FALSE(isolated_page_list(plain.display_list, plain.display_list.items.size()));
  const RecordedPage blended =
      testing::record_fixture_page("transparency", "blend-difference-page.pdf");
  ASSERT_EQ(blended.display_list.items.size(), 2u);  // the yellow fill, the Difference fill
  const auto list = isolated_page_list(blended.display_list, 2);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->items.size(), 1u);
  const GroupPaint* page_group = list->items[0].paint.group();
  ASSERT_NE(page_group, nullptr);
  EXPECT_TRUE(page_group->isolated);
  EXPECT_FALSE(page_group->knockout);
  EXPECT_EQ(page_group->items.size(), 2u);
  EXPECT_EQ(list->items[0].blend_mode, BlendMode::Normal);
  // A limit that stops before the blending item leaves the list as it is.
  EXPECT_FALSE(isolated_page_list(blended.display_list, 1));
}

}  // namespace
}  // namespace tunsel
