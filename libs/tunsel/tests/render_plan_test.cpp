#include "raster/render_plan.h"

#include <gtest/gtest.h>

namespace tunsel {
namespace {

// The workers a page renders on follow its tiles and its renderers' scratch, never the
// threads alone: a small page or a page of groups leaves threads out, so that memory does not
// grow with the core count.
TEST(RenderWorkers, FollowTheTilesAndTheScratchBudget) {
  struct Case {
    const char* what;
    double width_pt, height_pt;
    std::uint64_t inks, threads;
    bool groups;
    std::uint64_t workers;
  };
  // At 300 dpi with 256-pixel tiles; a renderer of 1 ink keeps 1.25 MiB, of 4 inks 2 MiB, of
  // 16 inks 5 MiB.
  const Case cases[] = {
      {"A4, 4 inks, no groups: four renderers' room", 595, 842, 4, 8, false, 4},
      {"A4, 4 inks, one thread", 595, 842, 4, 1, false, 1},
      {"A4, 4 inks, two threads", 595, 842, 4, 2, false, 2},
      {"A4, 4 inks, groups: twice a renderer's room each", 595, 842, 4, 8, true, 2},
      {"A4, 1 ink, no groups", 595, 842, 1, 8, false, 6},
      {"A4, 16 inks, no groups: one worker still", 595, 842, 16, 8, false, 1},
      {"a label of 2 tiles: 2 workers", 100, 50, 1, 8, false, 2},
  };
  for (const Case& c : cases) {
    const auto plan = plan_render(c.width_pt, c.height_pt, RenderOptions{.dpi = 300}, std::nullopt,
                                  c.inks, c.threads);
    ASSERT_TRUE(plan && *plan) << c.what;
    EXPECT_EQ(render_workers(**plan, c.threads, c.groups), c.workers) << c.what;
  }
}

}  // namespace
}  // namespace tunsel
