#include "raster/tile_renderer_loan.h"

#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "tunsel/raster/render.h"

namespace tunsel {
namespace {

constexpr CoverageSettings kSmooth{};

TEST(TileRendererLoan, ALoanReusesAKeptRendererAndANestedLoanGetsItsOwn) {
  std::thread([] {
    const TileRenderer* first = nullptr;
    const TileRenderer* second = nullptr;
    {
      const TileRendererLoan loan(64, 4, kSmooth, true, nullptr, 1);
      first = &*loan;
      // A loan while another is out: another renderer, made as asked.
      const TileRendererLoan inner(64, 2, kSmooth, false, nullptr, 1);
      second = &*inner;
      EXPECT_NE(second, first);
      EXPECT_TRUE(inner->made_for(64, 2, kSmooth, false));
    }
    {
      // Renders of two kinds at once: each loan takes the kept renderer of its kind, though
      // the other one was given back last.
      const TileRendererLoan same_kind(64, 2, kSmooth, false, nullptr, 1);
      EXPECT_EQ(&*same_kind, second);
    }
    {
      const TileRendererLoan again(64, 4, kSmooth, true, nullptr, 1);
      EXPECT_EQ(&*again, first);
    }
    // Other settings replace the kept renderer.
    const TileRendererLoan other(64, 5, CoverageSettings{true, 128}, true, nullptr, 1);
    EXPECT_TRUE(other->made_for(64, 5, CoverageSettings{true, 128}, true));
    EXPECT_FALSE(other->made_for(64, 4, kSmooth, true));
  }).join();
}

TEST(TileRendererLoan, TheReleaseFreesKeptRenderersButNotOneLentOut) {
  std::latch lent(1), released_while_lent(1), returned(1), released(1);
  std::thread worker([&] {
    {
      const TileRendererLoan loan(64, 4, kSmooth, true, nullptr, 1);
      lent.count_down();
      released_while_lent.wait();
      EXPECT_TRUE(loan->made_for(64, 4, kSmooth, true));  // still there, whole
    }
    returned.count_down();
    released.wait();
  });
  lent.wait();
  release_idle_tile_renderers();
  released_while_lent.count_down();
  returned.wait();
  EXPECT_GE(release_idle_tile_renderers(), 1u);
  EXPECT_EQ(release_idle_tile_renderers(), 0u);
  released.count_down();
  worker.join();
}

}  // namespace
}  // namespace tunsel
