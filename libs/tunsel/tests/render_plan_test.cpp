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
// worker of its room keeps them all; one whose such tiles are nearly all painted by painters
// that spread their rows, with little else, keeps two.
TEST(BusyWorkers, FollowTheDearTilesAndTheCost) {
  struct Case {
    const char* what;
    std::uint64_t room;
    double dear_tiles, spread_tiles;
    std::uint64_t cost, light_cost, workers;
  };
  const Case cases[] = {
      {"a shading over 8 tiles keeps a room of 4", 4, 8, 0, 256, 0, 4},
      {"one over 7.9 does not", 4, 7.9, 0, 256, 0, 2},
      {"text of cost 894: 2", 4, 0, 0, 894, 894, 2},
      {"text of cost 1629: 3", 4, 2.5, 0, 1629, 1600, 3},
      {"text of cost 8627: 3 at most", 4, 2.5, 0, 8627, 8600, 3},
      {"a room of 1 stays 1", 1, 0, 0, 100000, 100000, 1},
      {"a room of 2 stays 2", 2, 0, 0, 100000, 100000, 2},
      {"an empty page: 2 of the room", 4, 0, 0, 0, 0, 2},
      {"no room given: 1", 0, 0, 0, 0, 0, 1},
      {"a mesh over 40 tiles: 2", 8, 40, 40, 640, 0, 2},
      {"over 40 tiles, 32 of them spread: 2", 8, 40, 32, 640, 100, 2},
      {"over 40 tiles, 31 of them spread: the room", 8, 40, 31, 640, 100, 8},
      {"a mesh under much text: the room", 8, 40, 40, 2000, 1360, 8},
      {"a room of 1 stays 1 for a mesh", 1, 40, 40, 640, 0, 1},
  };
  for (const Case& c : cases) {
    const PageLoad load{.dear_tiles = c.dear_tiles,
                        .spread_tiles = c.spread_tiles,
                        .cost = c.cost,
                        .light_cost = c.light_cost};
    EXPECT_EQ(busy_workers(c.room, load), c.workers) << c.what;
  }
}

}  // namespace
}  // namespace tunsel
