// The render driver: bands, regions, independence of tiling and threads, stopping, failures,
// the memory ceiling and the timing line.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "raster/render_timing.h"
#include "support/raster_pages.h"
#include "tunsel/raster/render.h"

namespace tunsel {
namespace {

using testing::CollectingSink;
using testing::render_input;
using testing::render_planes;

// A4 in points. At 300 dpi this is 2480.3 by 3507.9, which the driver rounds to 2480 by 3508
// pixels.
constexpr double kA4W = 595.276, kA4H = 841.89;

// With the default options the bands are 256 rows high, so 3508 rows make 13 full bands (3328
// rows) and a last one of 180. An empty display list still delivers every band.
TEST(RenderDriver, BandsOfAnA4PageAt300Dpi) {
  DisplayList empty;
  RenderOptions options;
  options.dpi = 300;
  CollectingSink sink;
  const auto result = render_bands(render_input(empty, 1, kA4W, kA4H, options), sink);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, RenderOutcome::Done);
  ASSERT_EQ(sink.bands.size(), 14u);
  for (std::size_t b = 0; b < 14; ++b) {
    EXPECT_EQ(sink.bands[b].first_row, 256 * b);
    EXPECT_EQ(sink.bands[b].rows, b == 13 ? 180u : 256u);
    EXPECT_EQ(sink.bands[b].width, 2480u);
  }
}

TEST(RenderDriver, RegionsAreClampedAndEmptyRegionsDeliverNothing) {
  DisplayList list;
  list.items.push_back(testing::fill_rect_item({0, 0, 150, 120}, testing::ink_pairs({{0, 1}})));
  RenderOptions options;  // 72 dpi: 150 × 120 pixels
  CollectingSink sink;
  // The region runs past the page on both axes: from (100, 50) only 150 - 100 = 50 columns and 120
  // - 50 = 70 rows are left. The rectangle covers the whole page, so each of those pixels must
  // read 255 in ink 0.
  ASSERT_TRUE(
      render_bands(render_input(list, 4, 150, 120, options, PixelRegion{100, 50, 200, 200}), sink));
  ASSERT_EQ(sink.bands.size(), 1u);
  EXPECT_EQ(sink.bands[0].width, 50u);
  EXPECT_EQ(sink.bands[0].rows, 70u);
  EXPECT_EQ(sink.planes[0], std::vector<std::uint8_t>(50 * 70, 255));

  // A region starting exactly at the right or bottom edge, or with zero width, has no pixels. That
  // counts as a finished render, not an error, and the sink is never called.
  for (PixelRegion empty :
       {PixelRegion{150, 0, 10, 10}, PixelRegion{0, 120, 10, 10}, PixelRegion{3, 3, 0, 10}}) {
    CollectingSink none;
    const auto result = render_bands(render_input(list, 4, 150, 120, options, empty), none);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, RenderOutcome::Done);
    EXPECT_TRUE(none.bands.empty());
  }
}

TEST(RenderDriver, RegionEqualsTheStripeOfTheWholePage) {
  const double w = 300, h = 220;
  const DisplayList list = testing::random_page(7, 150, w, h, 6);
  RenderOptions options;
  options.dpi = 110;
  options.tile_size = 64;
  const auto page = render_planes(render_input(list, 6, w, h, options));
  // 300 by 220 points at 110 dpi is 458 by 336 pixels. The regions cover a start off the 64-pixel
  // tile grid on both axes, a full-width strip of 7 rows inside one tile row, and one that is cut
  // down to the last 57 columns.
  const PixelSize size = page_pixel_size(w, h, options.dpi);
  for (PixelRegion region : {PixelRegion{37, 51, 190, 133}, PixelRegion{0, 100, size.width, 7},
                             PixelRegion{401, 0, 500, 500}}) {
    const PixelRegion area = clamp_region_to_size(region, size);
    const auto part = render_planes(render_input(list, 6, w, h, options, region));
    ASSERT_EQ(part.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
      // The sizes are asserted first because the loops below index the region's plane by the
      // clamped width and height.
      ASSERT_EQ(part[k].size(), std::size_t{area.width} * area.height);
      for (std::uint32_t y = 0; y < area.height; ++y) {
        for (std::uint32_t x = 0; x < area.width; ++x) {
          // Region pixel (x, y) is page pixel (area.x + x, area.y + y). The two planes have
          // different row strides, area.width and size.width.
          ASSERT_EQ(part[k][y * area.width + x], page[k][(area.y + y) * size.width + area.x + x])
              << "ink " << k << " at " << area.x + x << "," << area.y + y;
        }
      }
    }
  }
}

// The equality has to be exact in both edge modes, so a pixel's value may not depend on which tile
// or thread produced it.
TEST(RenderDriver, ResultDoesNotDependOnBandHeightOrThreads) {
  const double w = 260, h = 190;
  const DisplayList list = testing::random_page(11, 200, w, h, 5);
  for (bool antialias : {true, false}) {
    RenderOptions options;
    options.dpi = 123;
    options.antialias = antialias;
    options.aliasing_threshold = 100;
    testing::expect_same_planes_for_any_tiling(list, 5, w, h, options);
  }
}

TEST(RenderDriver, ImagesWithMasksAndBlendModesDoNotDependOnTiling) {
  const double w = 180, h = 140;
  const DisplayList list = testing::image_transparency_page(w, h);
  // Both overprint settings are run over the same page, so neither may bring in a dependence on
  // tile borders.
  for (bool simulate_overprint : {true, false}) {
    RenderOptions options;
    options.dpi = 97;
    options.simulate_overprint = simulate_overprint;
    testing::expect_same_planes_for_any_tiling(list, 5, w, h, options);
  }
}

TEST(RenderDriver, PlainGroupsRenderAsTheirChildren) {
  const double w = 200, h = 150;
  const DisplayList flat = testing::random_page(3, 60, w, h, 4);
  // The same items, the middle third inside a non-isolated, non-knockout group nested in
  // another one; the groups' own boxes are left empty so that only their children's count.
  DisplayList grouped;
  // Items refer to clips by index, so the grouped list needs the same clips in the same order for
  // the copied items, and for the outer group's clip 0, to resolve.
  grouped.clips = flat.clips;
  auto inner = std::make_shared<GroupPaint>();
  auto outer = std::make_shared<GroupPaint>();
  for (std::size_t i = 0; i < flat.items.size(); ++i) {
    if (i < 20 || i >= 40) {
      // The groups are placed just before item 40, once inner holds items 20 to 39, which keeps
      // the painting order of the flat page. They enter the list only when item 40 is reached, so
      // the page must have more than 40 items for this test to cover groups at all.
      if (i == 40) {
        DisplayItem in;
        in.paint = ItemPaint(std::shared_ptr<const GroupPaint>(inner));
        in.shape = EmptyShape{};
        outer->items.push_back(std::move(in));
        DisplayItem out;
        out.paint = ItemPaint(std::shared_ptr<const GroupPaint>(outer));
        out.shape = EmptyShape{};
        out.clip = 0;
        grouped.items.push_back(std::move(out));
      }
      grouped.items.push_back(flat.items[i]);
    } else {
      inner->items.push_back(flat.items[i]);
    }
  }
  RenderOptions options;
  options.dpi = 100;
  options.tile_size = 64;
  EXPECT_TRUE(render_planes(render_input(flat, 4, w, h, options)) ==
              render_planes(render_input(grouped, 4, w, h, options)));
}

TEST(RenderDriver, StopEndsTheRenderBetweenBands) {
  DisplayList empty;
  RenderOptions options;
  options.dpi = 300;
  CollectingSink sink;
  // The sink asks to stop at the third of 14 bands. Stopping is an ordinary outcome held in the
  // result's value, and no band may follow it.
  sink.stop_after = 3;
  const auto result = render_bands(render_input(empty, 2, kA4W, kA4H, options), sink);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, RenderOutcome::Stopped);
  EXPECT_EQ(sink.bands.size(), 3u);
}

// Band planes are kept from render to render: what a full-ink render wrote, delivered or
// rendered ahead of a Stop, never shows in a later render of another width.
TEST(RenderDriver, KeptBandPlanesStartEveryRenderClean) {
  // Inks every pixel of a 400 by 400 page in all three inks, so any byte left over from this
  // render shows up as a nonzero value later.
  DisplayList full;
  full.items.push_back(
      testing::fill_rect_item({0, 0, 400, 400}, testing::ink_pairs({{0, 1}, {1, 1}, {2, 1}})));
  DisplayList corner;
  corner.items.push_back(testing::fill_rect_item({0, 290, 10, 300}, testing::ink_pairs({{1, 1}})));
  RenderOptions options;
  options.tile_size = 32;  // several bands and several slots
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "full render stopped" : "full render done");
    CollectingSink dense;
    // Stopping after the first band leaves tiles that may already be rendered but are never
    // delivered; their planes must be clean for the next render too.
    if (stop) dense.stop_after = 1;
    ASSERT_TRUE(render_bands(render_input(full, 3, 400, 400, options), dense));
    // Width 400 matches the dense render and 300 does not, so leftovers are looked for with both
    // the same and a different row length.
    for (const double width : {300.0, 400.0}) {
      const auto planes = render_planes(render_input(corner, 3, width, 300, options));
      ASSERT_EQ(planes.size(), 3u);
      for (std::size_t k = 0; k < 3; ++k) {
        std::size_t inked = 0;
        for (const std::uint8_t v : planes[k]) inked += v != 0 ? 1 : 0;
        // The corner fill is 10 by 10 pixels in ink 1 alone. More than 100 inked bytes there, or a
        // single one in inks 0 and 2, is ink from the earlier render.
        EXPECT_EQ(inked, k == 1 ? 100u : 0u) << "ink " << k << ", width " << width;
      }
    }
  }
}

// The next batch renders while the sink works, and the sink still runs alone on the calling
// thread, band after band; a sink that works on the pool itself sees the same planes.
TEST(RenderDriver, SinkRunsAloneOnTheCallingThreadWhileLaterTilesRender) {
  const double w = 300, h = 300;
  const DisplayList list = testing::random_page(5, 300, w, h, 4);
  RenderOptions options;
  options.dpi = 150;
  options.tile_size = 32;  // 20 tile rows: several batches and a reused ring
  const auto expected = render_planes(render_input(list, 4, w, h, options));

  class CheckingSink : public testing::CollectingSink {
   public:
    std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      // exchange returns the previous value, so a second call that starts before the first has
      // ended is caught, whichever thread makes it.
      EXPECT_FALSE(inside.exchange(true));
      // While the calling thread waits for this nested loop, TBB may give it other tasks of the
      // arena. That must not lead to another on_band call from inside this one. The sleeps also
      // give later tiles time to render meanwhile.
      tbb::parallel_for(std::size_t{0}, band.planes.size(), [&](std::size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
      auto step = CollectingSink::on_band(band);
      inside = false;
      return step;
    }
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> inside{false};
  };
  for (const int threads : {1, 3, 8}) {
    CheckingSink sink;
    tbb::task_arena arena(threads);
    arena.execute([&] {
      // The id is taken inside the arena because execute may run the function on another thread
      // when the arena has no free slot.
      sink.caller = std::this_thread::get_id();
      // A failed ASSERT here leaves only the lambda, so the band count is asserted again after it.
      ASSERT_TRUE(render_bands(render_input(list, 4, w, h, options), sink));
    });
    // 300 points at 150 dpi is 625 rows: 19 bands of 32 and a last one of 17.
    ASSERT_EQ(sink.bands.size(), 20u);
    for (std::size_t b = 0; b < sink.bands.size(); ++b) EXPECT_EQ(sink.bands[b].first_row, 32 * b);
    EXPECT_TRUE(sink.planes == expected) << threads << " threads";
  }
}

struct WriteFailed {
  std::string text;
};

class FailingSink : public BandSink<WriteFailed> {
 public:
  std::expected<BandStep, WriteFailed> on_band(const BandPlanes& band) override {
    ++calls;
    // The sixth call is for band 5, counting from 0. The counter must still be 6 afterwards, which
    // shows that no band is offered after an error.
    if (calls == 6) return std::unexpected(WriteFailed{"disk full at band 5"});
    return BandStep::Continue;
  }
  int calls = 0;
};

// Timing is switched on so that the empty stderr means a failed render prints no line. The
// variable is unset before the first ASSERT, since an early return would leave it set for later
// tests.
TEST(RenderDriver, SinkErrorsComeBackUnchangedWithoutTimingLine) {
  ::setenv("TUNSEL_TIMING", "1", 1);
  DisplayList empty;
  RenderOptions options;
  options.dpi = 300;
  FailingSink sink;
  ::testing::internal::CaptureStderr();
  const auto result = render_bands(render_input(empty, 1, kA4W, kA4H, options), sink);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TUNSEL_TIMING");
  ASSERT_FALSE(result.has_value());
  // The error is a variant: index 0 is the renderer's own RenderError, index 1 the sink's error
  // type.
  ASSERT_EQ(result.error().index(), 1u);
  EXPECT_EQ(std::get<1>(result.error()).text, "disk full at band 5");
  EXPECT_EQ(sink.calls, 6);
  EXPECT_EQ(err, "");
}

// An area too large to buffer must come back as a RenderError before the sink sees a band. The
// cases reach the ceiling through tile side, ink count and page width in turn.
TEST(RenderDriver, BuffersPastTheCeilingFailBeforeAllocating) {
  DisplayList list;
  list.items.push_back(testing::fill_rect_item({0, 0, 10, 10}, testing::ink_pairs({{0, 1}})));
  struct Case {
    const char* name;
    std::uint64_t inks;
    double w, dpi;
    std::uint16_t tile;
  };
  // With 2^62 inks, a byte count for the 100 by 100 pixel page multiplied in plain 64-bit
  // arithmetic would be 2^62 * 10000, which wraps to 0 and looks tiny. The last page would be
  // 10^12 pixels wide, far past the 32-bit limit of 4294967295.
  const Case cases[] = {
      {"tile side 65532", 4, 1000, 72, 65535},
      {"a billion inks", 1000000000, 100, 72, 256},
      {"ink count that wraps 64 bits", std::uint64_t{1} << 62, 100, 72, 256},
      {"page capped at 2^32 - 1 pixels", 4, 1e12, 72, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOptions options;
    options.dpi = c.dpi;
    options.tile_size = c.tile;
    CollectingSink sink;
    const auto result = render_bands(render_input(list, c.inks, c.w, 100, options), sink);
    ASSERT_FALSE(result.has_value());
    ASSERT_EQ(result.error().index(), 0u);
    EXPECT_FALSE(std::get<0>(result.error()).message.empty());
    EXPECT_STREQ(RenderError::kCode, "render-failed");
    EXPECT_TRUE(sink.bands.empty());
  }
  // A one-pixel sample of the same huge page is fine: only the rendered area counts.
  RenderOptions options;
  CollectingSink sink;
  const auto result =
      render_bands(render_input(list, 4, 1e12, 100, options, PixelRegion{3, 3, 1, 1}), sink);
  ASSERT_TRUE(result.has_value());
  // Pixel (3, 3) lies inside the 10 by 10 fill, so the single byte is full ink.
  EXPECT_EQ(sink.planes[0], std::vector<std::uint8_t>{255});
}

TEST(RenderTiming, LineFormatAndEnvironment) {
  // Seconds become whole milliseconds rounded to nearest: 1.4996 s is 1499.6 ms and prints as
  // 1500, and 2.0005 s prints as 2001.
  EXPECT_EQ(format_timing_line(0.0123, 1.4996, 0, 4),
            "tunsel timing: tiles 12 ms, assemble 1500 ms, sink 0 ms (4 bands per batch)\n");
  EXPECT_EQ(format_timing_line(2.0005, 0.0004, 0.5, 1),
            "tunsel timing: tiles 2001 ms, assemble 0 ms, sink 500 ms (1 bands per batch)\n");
  // With timing off there is no start point, and the elapsed time of none is 0, so callers need no
  // check of their own.
  EXPECT_EQ(timing_elapsed_secs(std::nullopt), 0.0);
  EXPECT_FALSE(timing_start(false).has_value());

  ::unsetenv("TUNSEL_TIMING");
  EXPECT_FALSE(timing_enabled());
  ::setenv("TUNSEL_TIMING", "", 1);  // an empty value counts
  EXPECT_TRUE(timing_enabled());

  DisplayList list;
  RenderOptions options;
  // Two renders in a row must each print a line. regex_match has to cover the whole captured text,
  // so a second line or other output also fails.
  for (int i = 0; i < 2; ++i) {
    CollectingSink sink;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(render_bands(render_input(list, 1, 400, 700, options), sink));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(
        std::regex_match(err, std::regex("tunsel timing: tiles [0-9]+ ms, assemble [0-9]+ "
                                         "ms, sink [0-9]+ ms \\([0-9]+ bands per batch\\)\n")))
        << err;
  }
  // An empty area is neither rendered nor timed.
  CollectingSink sink;
  ::testing::internal::CaptureStderr();
  // The region starts at column 400 of a 400-pixel page and so is clamped to nothing. The variable
  // is still set here, so the silence comes from the empty area.
  ASSERT_TRUE(
      render_bands(render_input(list, 1, 400, 700, options, PixelRegion{400, 0, 5, 5}), sink));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::unsetenv("TUNSEL_TIMING");
}

}  // namespace
}  // namespace tunsel
