#include "raster/tile_renderer_loan.h"

#include <thread>

#include <gtest/gtest.h>

namespace tunsel {
namespace {

constexpr CoverageSettings kSmooth{};

TEST(TileRendererLoan, ALoanReusesAKeptRendererAndANestedLoanGetsItsOwn) {
  std::thread([] {
    const TileRenderer* first = nullptr;
    {
      const TileRendererLoan loan(64, 4, kSmooth, true, nullptr, 1);
      first = &*loan;
      // A loan while another is out: another renderer, made as asked.
      const TileRendererLoan inner(64, 2, kSmooth, false, nullptr, 1);
      EXPECT_NE(&*inner, first);
      EXPECT_TRUE(inner->made_for(64, 2, kSmooth, false));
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

}  // namespace
}  // namespace tunsel
