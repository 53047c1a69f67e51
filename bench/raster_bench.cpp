// Rendering speed of whole pages at 300 dpi into separations (one 8-bit plane per ink): vector
// artwork, large flat fills, and transparency groups with soft masks.
//
// items_per_second is pixels per second of the rendered page; "threads" is the pool size.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include "platform/geometry/path_ops.h"
#include "tunsel/display_list.h"
#include "tunsel/raster/render.h"

namespace tunsel {
namespace {

// Builds synthetic A4 display lists, with sizes in points, and renders each into full-page ink
// planes on a thread pool of chosen size. Each page builder seeds its own generator with a
// constant, so a page has the same content whenever it is built with the same library. The
// benchmarks keep their list in a static and pass it to run_page, which sets up the arena, the
// sink and the render input once and times only the rendering. Clip 0 of each list is the page
// rectangle, which the items refer to by index.
constexpr double kA4W = 595.276, kA4H = 841.89;

// Keeps the separations of the whole page, as the separation outputs hold a strip of them.
class SeparationSink : public BandSink<NoSinkError> {
 public:
  // The planes are allocated in full here, so on_band only copies. The width is widened to
  // std::size_t before the multiplication, which keeps the product from being computed in a
  // narrower type.
  SeparationSink(std::size_t inks, PixelSize page)
      : planes(inks, std::vector<std::uint8_t>(std::size_t{page.width} * page.height)) {}
  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override {
    for (std::size_t k = 0; k < band.planes.size(); ++k) {
      // The target offset assumes that bands are as wide as the page and have no padding between
      // rows: a band starting at row 256 of a page 2480 wide goes to byte 634,880. The band must
      // not carry more planes than the sink was made with.
      std::copy(band.planes[k].begin(), band.planes[k].end(),
                planes[k].begin() + std::size_t{band.first_row} * band.width);
    }
    return BandStep::Continue;
  }
  std::vector<std::vector<std::uint8_t>> planes;
};

InkVector random_cmyk(std::mt19937& rng) {
  std::uniform_real_distribution<float> amount(0, 1);
  InkPairs pairs;
  for (ColorantIndex k = 0; k < 4; ++k) pairs.push_back({k, amount(rng)});
  return InkVector(pairs);
}

std::shared_ptr<const Path> rect_path(const Rect& r) {
  return std::make_shared<const Path>(rectangle_path(r));
}

// A vector page: many small and medium paths (curved blobs, rectangles, strokes with joins
// and dashes), some overprinting, all inside the page clip.
DisplayList vector_page(int count) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> ux(0, kA4W), uy(0, kA4H), size(2, 60);
  DisplayList list;
  list.clips.push_back(
      {std::nullopt, rect_path({0, 0, kA4W, kA4H}), {0, 0, kA4W, kA4H}, FillRule::NonZero});
  for (int i = 0; i < count; ++i) {
    const double x = ux(rng), y = uy(rng), s = size(rng);
    DisplayItem item;
    item.clip = 0;
    item.paint = ItemPaint(random_cmyk(rng));
    // About one item in three overprints.
    item.knockout = rng() % 3 != 0;
    item.color_family = ColorFamily::Cmyk;
    switch (i % 4) {
      case 0: {
        auto path = std::make_shared<Path>();
        // 0.5523 is the usual factor for drawing a quarter circle with one cubic: a radius of 10
        // puts the control points 5.523 from the ends. The four curves make a near circle, and
        // since no control point leaves the square of side 2s, the bounding box below holds it.
        const double c = 0.5523 * s;
        path->move_to({x + s, y});
        path->cubic_to({x + s, y + c}, {x + c, y + s}, {x, y + s});
        path->cubic_to({x - c, y + s}, {x - s, y + c}, {x - s, y});
        path->cubic_to({x - s, y - c}, {x - c, y - s}, {x, y - s});
        path->cubic_to({x + c, y - s}, {x + s, y - c}, {x + s, y});
        path->close();
        item.shape = FillShape{path, {}, FillRule::NonZero, nullptr};
        item.bbox = {x - s, y - s, x + s, y + s};
        break;
      }
      case 1: {
        const Rect r{x, y, x + s, y + 0.7 * s};
        item.shape = FillShape{rect_path(r), {}, FillRule::NonZero, nullptr};
        item.bbox = r;
        break;
      }
      // Remainders 2 and 3 both land here: 2 gives a solid stroke, 3 a dashed one.
      default: {
        auto path = std::make_shared<Path>();
        path->move_to({x, y});
        path->line_to({x + s, y + 0.4 * s});
        path->cubic_to({x + s, y + s}, {x, y + s}, {x + 0.3 * s, y + 0.6 * s});
        StrokeShape st;
        st.path = path;
        // Widths run from 0.3 to 2.2 in steps of 0.1, as the remainder goes from 0 to 19.
        st.stroke.width = 0.3 + (rng() % 20) / 10.0;
        st.stroke.join = static_cast<LineJoin>(rng() % 3);
        st.stroke.start_cap = st.stroke.end_cap = static_cast<LineCap>(rng() % 3);
        if (i % 4 == 3) {
          st.stroke.dash.push_back(3);
          st.stroke.dash.push_back(2);
        }
        // A stroke reaches past its path, and a mitred corner reaches furthest. Five widths cover
        // a mitre limit of 10, which allows a tip ten half-widths out; the extra 1 is slack. A
        // width of 2 gives a pad of 11.
        const double pad = st.stroke.width * 5 + 1;
        item.bbox = {x - pad, y - pad, x + s + pad, y + s + pad};
        item.shape = std::move(st);
        break;
      }
    }
    list.items.push_back(std::move(item));
  }
  return list;
}

// Large flat fills: overlapping page-sized and half-page rectangles in process and spot inks.
DisplayList flat_page(int count, std::uint16_t inks) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> ux(0, kA4W * 0.5), uy(0, kA4H * 0.5);
  std::uniform_real_distribution<float> amount(0, 1);
  DisplayList list;
  list.clips.push_back(
      {std::nullopt, rect_path({0, 0, kA4W, kA4H}), {0, 0, kA4W, kA4H}, FillRule::NonZero});
  for (int i = 0; i < count; ++i) {
    const double x = ux(rng), y = uy(rng);
    // The size grows with the offset, so rectangles starting far right or high up run past the
    // page edge and are cut by the clip: x = 200 gives a right edge of 200 + 297.6 + 60 = 557.6,
    // while x = 290 gives 674.6 on a page 595.276 wide.
    const Rect r{x, y, x + kA4W * 0.5 + x * 0.3, y + kA4H * 0.5 + y * 0.2};
    InkPairs pairs;
    pairs.push_back({static_cast<ColorantIndex>(i % inks), amount(rng)});
    // The modulo keeps the second index below the ink count. With six inks, item 3 paints inks 3
    // and 4, and item 4 paints ink 4 alone.
    if (i % 3 == 0) pairs.push_back({static_cast<ColorantIndex>((i + 1) % inks), amount(rng)});
    DisplayItem item;
    item.clip = 0;
    item.paint = ItemPaint(InkVector(pairs));
    item.knockout = i % 2 != 0;
    item.shape = FillShape{rect_path(r), {}, FillRule::NonZero, nullptr};
    item.bbox = r;
    list.items.push_back(std::move(item));
  }
  return list;
}

// Transparency as artwork has it: small groups of eight overlapping fills each (isolated or
// not, knockout or not, at partial opacity, some with a blend mode), every third group under
// a luminosity soft mask and every fifth fill under an alpha soft mask of its own.
DisplayList transparency_page(int groups) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> ux(0, kA4W), uy(0, kA4H), near(-40, 40), size(5, 60);
  DisplayList list;
  list.clips.push_back(
      {std::nullopt, rect_path({0, 0, kA4W, kA4H}), {0, 0, kA4W, kA4H}, FillRule::NonZero});
  // The clip is left at its default, because a mask's own list has no clips for an index to name.
  // Group children set theirs after the call.
  auto rect_item = [](const Rect& r, InkVector inks) {
    DisplayItem item;
    item.paint = ItemPaint(std::move(inks));
    item.shape = FillShape{rect_path(r), {}, FillRule::NonZero, nullptr};
    item.bbox = r;
    item.color_family = ColorFamily::Cmyk;
    return item;
  };
  // Captures the generator by reference, so each mask draws a size and shifts all later random
  // values. Adding or dropping a mask changes the rest of the page.
  auto mask_of = [&](SoftMaskKind kind, double x, double y) {
    const double s = size(rng);
    auto mask = std::make_shared<SoftMask>();
    mask->list.items.push_back(rect_item({x, y, x + s, y + s}, InkVector(InkPairs{{0, 0.7f}})));
    mask->kind = kind;
    mask->backdrop = 0.2f;
    return std::shared_ptr<const SoftMask>(std::move(mask));
  };
  for (int g = 0; g < groups; ++g) {
    const double cx = ux(rng), cy = uy(rng);
    auto group = std::make_shared<GroupPaint>();
    group->isolated = g % 2 == 0;
    // Together with the line above this repeats every six groups and covers all four combinations:
    // group 0 is only isolated, 1 only knockout, 3 neither and 4 both.
    group->knockout = g % 3 == 1;
    // Starts inside out, so the first child's box replaces it entirely.
    Rect box{1e300, 1e300, -1e300, -1e300};
    for (int j = 0; j < 8; ++j) {
      const double x = cx + near(rng), y = cy + near(rng), s = size(rng);
      DisplayItem child = rect_item({x, y, x + s, y + 0.8 * s}, random_cmyk(rng));
      child.clip = 0;
      child.knockout = rng() % 3 != 0;
      // True for j = 0 and j = 5, so each group has two masked children.
      if (j % 5 == 0) child.soft_mask = mask_of(SoftMaskKind::Alpha, x, y);
      box = {std::min(box.x0, child.bbox.x0), std::min(box.y0, child.bbox.y0),
             std::max(box.x1, child.bbox.x1), std::max(box.y1, child.bbox.y1)};
      group->items.push_back(std::move(child));
    }
    DisplayItem item;
    item.paint = ItemPaint(std::shared_ptr<const GroupPaint>(std::move(group)));
    // The group carries the artwork, so the item has no outline of its own.
    item.shape = EmptyShape{};
    item.bbox = box;
    item.opacity = 0.8f;
    item.blend_mode = g % 4 == 3 ? BlendMode::Multiply : BlendMode::Normal;
    if (g % 3 == 0) item.soft_mask = mask_of(SoftMaskKind::Luminosity, cx, cy);
    list.items.push_back(std::move(item));
  }
  return list;
}

// Renders the page on a pool of state.range(1) threads (0: all of the machine's).
void run_page(benchmark::State& state, const DisplayList& list, std::size_t inks) {
  const int threads =
      state.range(1) > 0 ? static_cast<int>(state.range(1)) : tbb::task_arena::automatic;
  tbb::task_arena arena(threads);
  RenderOptions options;
  options.dpi = 300;
  const PixelSize size = page_pixel_size(kA4W, kA4H, options.dpi);
  // Made once before the loop: every iteration overwrites the same planes and no allocation is
  // timed. Its size must come from the same page size and dpi as the render input, or the bands
  // would not fit.
  SeparationSink sink(inks, size);
  RenderInput input;
  input.display_list = &list;
  input.ink_count = inks;
  input.width_pt = kA4W;
  input.height_pt = kA4H;
  input.options = options;
  for (auto _ : state) {
    // Running inside the arena is what limits the renderer's parallel work to the chosen number of
    // threads.
    arena.execute([&] {
      auto result = render_bands(input, sink);
      benchmark::DoNotOptimize(result);
      if (!result) state.SkipWithError("render failed");
    });
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{size.width} * size.height);
  state.counters["threads"] = arena.max_concurrency();
}

void BM_VectorPageCmyk300(benchmark::State& state) {
  // Built on the first call and reused for every later one, so all Args lines below need the same
  // first value; another count would still render the first page.
  static const DisplayList list = vector_page(static_cast<int>(state.range(0)));
  run_page(state, list, 4);
}
BENCHMARK(BM_VectorPageCmyk300)
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FlatFillsSeparations300(benchmark::State& state) {
  // The ink count given here and to run_page must match, since the page uses indices 0 to 5 and
  // the sink needs a plane for each.
  static const DisplayList list = flat_page(static_cast<int>(state.range(0)), 6);
  run_page(state, list, 6);
}
BENCHMARK(BM_FlatFillsSeparations300)
    ->Args({60, 1})
    ->Args({60, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TransparencyPageCmyk300(benchmark::State& state) {
  static const DisplayList list = transparency_page(static_cast<int>(state.range(0)));
  run_page(state, list, 4);
}
// Wall time is what counts here, because CPU time of the calling thread would leave out work done
// by the pool.
BENCHMARK(BM_TransparencyPageCmyk300)
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tunsel
