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

// A page whose images, shadings, patterns, groups and soft masks cover few tiles keeps a
// worker for each 800 of its cost, two to three; one whose such items cover 2 tiles for each
// worker of its room keeps them all.
TEST(BusyWorkers, FollowTheDearTilesAndTheCost) {
  struct Case {
    const char* what;
    std::uint64_t room;
    double dear_tiles;
    std::uint64_t cost, workers;
  };
  const Case cases[] = {
      {"a shading over 8 tiles keeps a room of 4", 4, 8, 256, 4},
      {"one over 7.9 does not", 4, 7.9, 256, 2},
      {"text of cost 894: 2", 4, 0, 894, 2},
      {"text of cost 1629: 3", 4, 2.5, 1629, 3},
      {"text of cost 8627: 3 at most", 4, 2.5, 8627, 3},
      {"a room of 1 stays 1", 1, 0, 100000, 1},
      {"a room of 2 stays 2", 2, 0, 100000, 2},
      {"an empty page: 2 of the room", 4, 0, 0, 2},
      {"no room given: 1", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(busy_workers(c.room, PageLoad{c.dear_tiles, c.cost}), c.workers) << c.what;
  }
}

}  // namespace
}  // namespace tunsel
