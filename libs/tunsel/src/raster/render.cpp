#include "tunsel/raster/render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "coverage/band_counts.h"
#include "raster/affine_ops.h"
#include "raster/band_plane_pool.h"
#include "raster/glyph_cache.h"
#include "raster/item_bbox.h"
#include "raster/page_group.h"
#include "raster/pixel_rect.h"
#include "raster/render_plan.h"
#include "raster/render_timing.h"
#include "raster/tile_renderer.h"
#include "raster/tile_renderer_loan.h"

namespace tunsel {
namespace {

// The tiles an item is listed in (inclusive ranges).
struct TileSpan {
  std::uint32_t item;
  std::uint32_t c0, c1, r0, r1;
};

std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// Tile lists in one flat array: the items of tile t are entries[offsets[t]..offsets[t + 1]).
struct TileLists {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> entries;
  std::span<const std::uint32_t> of(std::size_t tile) const {
    return {entries.data() + offsets[tile], entries.data() + offsets[tile + 1]};
  }
};

std::expected<TileLists, RenderError> bin_items(const DisplayList& list, std::uint64_t limit,
                                                const RenderPlan& plan, const BboxCache& cache) {
  const PixelRegion& area = plan.area;
  const Affine to_area =
      compose(plan.page_transform, translation(-double(area.x), -double(area.y)));
  const std::uint64_t count = std::min<std::uint64_t>({limit, list.items.size(), 0xFFFFFFFFull});
  std::vector<TileSpan> spans;
  std::uint64_t entries = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const DisplayItem& item = list.items[i];
    Rect b;
    if (const auto it = cache.find(&item); it != cache.end()) {
      b = map_rect(it->second, translation(-double(area.x), -double(area.y)));
    } else {
      b = map_rect(item.bbox, to_area);
    }
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
        !std::isfinite(b.y1)) {
      continue;
    }
    if (b.x0 >= area.width || b.y0 >= area.height || b.x1 <= 0 || b.y1 <= 0) continue;
    TileSpan s{static_cast<std::uint32_t>(i), 0, 0, 0, 0};
    s.c0 = saturate_u32(std::max(std::floor(b.x0) - 1, 0.0)) / plan.side;
    s.c1 = std::min(saturate_u32(std::min(std::ceil(b.x1) + 1, double(area.width) - 1)) / plan.side,
                    plan.tiles_across - 1);
    s.r0 = saturate_u32(std::max(std::floor(b.y0) - 1, 0.0)) / plan.side;
    s.r1 =
        std::min(saturate_u32(std::min(std::ceil(b.y1) + 1, double(area.height) - 1)) / plan.side,
                 plan.tiles_down - 1);
    entries += std::uint64_t{s.c1 - s.c0 + 1} * (s.r1 - s.r0 + 1);
    spans.push_back(s);
  }
  if (auto ok = check_tile_lists(plan, entries); !ok) return std::unexpected(ok.error());

  TileLists lists;
  const std::size_t tiles = std::size_t{plan.tiles_across} * plan.tiles_down;
  lists.offsets.assign(tiles + 1, 0);
  for (const TileSpan& s : spans) {
    for (std::uint32_t r = s.r0; r <= s.r1; ++r) {
      for (std::uint32_t c = s.c0; c <= s.c1; ++c)
        ++lists.offsets[std::size_t{r} * plan.tiles_across + c + 1];
    }
  }
  for (std::size_t t = 0; t < tiles; ++t) lists.offsets[t + 1] += lists.offsets[t];
  lists.entries.resize(entries);
  std::vector<std::uint64_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
  for (const TileSpan& s : spans) {  // in item order, so every list is in painting order
    for (std::uint32_t r = s.r0; r <= s.r1; ++r) {
      for (std::uint32_t c = s.c0; c <= s.c1; ++c) {
        lists.entries[fill[std::size_t{r} * plan.tiles_across + c]++] = s.item;
      }
    }
  }
  return lists;
}

// What a tile is likely to cost, to start the dear ones first: one for each item listed, more
// for the kinds that paint pixel by pixel or open buffers of their own.
std::uint64_t tile_cost(const DisplayList& list, std::span<const std::uint32_t> items) {
  std::uint64_t cost = 0;
  for (const std::uint32_t i : items) {
    const DisplayItem& item = list.items[i];
    const ItemPaint& paint = item.paint;
    const bool dear = paint.image() != nullptr || paint.shading() != nullptr ||
                      paint.tiling() != nullptr || paint.group() != nullptr ||
                      item.soft_mask != nullptr;
    cost += dear ? 16 : 1;
  }
  return cost;
}

}  // namespace

namespace detail {

std::expected<RenderOutcome, RenderError> drive_render(const RenderInput& input,
                                                       BandDelivery& delivery) {
  // A page that blends is drawn through its isolated page group (raster/page_group.h).
  const std::optional<DisplayList> isolated =
      isolated_page_list(*input.display_list, input.item_limit);
  const DisplayList& list = isolated ? *isolated : *input.display_list;
  // A render that shares the pool with others plans for its share of the threads.
  const std::uint64_t pool_threads = std::max(1, tbb::this_task_arena::max_concurrency());
  const std::uint64_t threads =
      std::max<std::uint64_t>(pool_threads / std::max(input.concurrent_renders, 1u), 1);
  auto planned = plan_render(input.width_pt, input.height_pt, input.options, input.region,
                             input.ink_count, threads);
  if (!planned) return std::unexpected(planned.error());
  if (!*planned) return RenderOutcome::Done;  // empty area: nothing binned, timed or delivered
  const RenderPlan& plan = **planned;
  const CoverageSettings coverage = coverage_settings(input.options);

  // Binning: group boxes once per render, then the tile lists.
  auto cache = std::make_shared<BboxCache>();
  const std::uint64_t item_limit = isolated ? list.items.size() : input.item_limit;
  const std::uint64_t count =
      std::min<std::uint64_t>({item_limit, list.items.size(), 0xFFFFFFFFull});
  GlyphOutlineCache glyph_cache;  // the binning's own; hinted glyph boxes
  for (std::uint64_t i = 0; i < count; ++i) {
    if (list.items[i].paint.group() != nullptr) {
      bin_item_bbox(list.items[i], plan.page_transform, *cache);
    } else if (auto box = hinted_glyph_box(glyph_cache, list.items[i], plan.page_transform,
                                           coverage.aliased)) {
      (*cache)[&list.items[i]] = *box;
    }
  }
  auto binned = bin_items(list, item_limit, plan, *cache);
  if (!binned) return std::unexpected(binned.error());
  const TileLists& lists = *binned;
  const SharedBboxCache shared_cache = std::move(cache);

  const bool timing = timing_enabled();
  double tiles_secs = 0, assemble_secs = 0, sink_secs = 0;

  std::atomic<bool> own_flag{false};
  std::atomic<bool>& pattern_limit = input.pattern_limit ? *input.pattern_limit : own_flag;
  const std::size_t inks = static_cast<std::size_t>(input.ink_count);
  const std::optional<TileCounting> counting = delivery.tile_counting();
  const std::uint32_t across = plan.tiles_across;
  const std::uint32_t width = plan.area.width;

  // Every tile borrows its thread's renderer (tile_renderer_loan.h); a renderer is clean
  // between tiles, so which thread renders which tile does not change a byte. The number
  // tells the renderers which render they serve.
  static std::atomic<std::uint64_t> renders{0};
  const std::uint64_t render_number = ++renders;

  // A ring of band slots: band r renders straight into the planes of slot r mod window while
  // the caller delivers the bands before it, so the pool keeps rendering while the sink
  // works, and no band is copied together from tile buffers. Every band has a task group of
  // its own; the caller waits for band r's group only when band r is next to be delivered.
  // A counting render holds no planes, only a few counters per tile: the bands of up to
  // kCountingTiles tiles are in flight at once (all of an ordinary page's), never fewer than
  // a render with planes keeps.
  constexpr std::uint32_t kCountingTiles = 4096;
  const std::uint32_t window = std::min(
      plan.tiles_down, counting ? std::max(plan.window_bands, std::max(kCountingTiles / across, 1u))
                                : plan.window_bands);
  std::vector<BandPlanes> ring(window);
  // What the band before wrote into each tile place of a slot: the next band clears it first,
  // so a slot is zero outside the dirty rectangles of its own band.
  const std::size_t places = counting ? 0 : std::size_t{window} * across;
  std::vector<PixelRect> stale(places);
  std::vector<std::uint8_t*> plane_starts(places * inks);
  const auto band_rows = [&](std::uint32_t r) {
    return std::min(plan.area.height - r * plan.side, plan.side);
  };
  // A counting render keeps the counts of each tile place of a slot instead of its planes;
  // they are sized here, so that no tile allocates.
  const std::size_t counted_inks = counting ? std::min(counting->counted_inks, inks) : 0;
  std::vector<CoverageCounts> tile_counts(counting ? std::size_t{window} * across : 0);
  for (CoverageCounts& counts : tile_counts) counts.reset(counted_inks);
  for (BandPlanes& slot : ring) {
    slot.width = width;
    if (counting) continue;
    slot.planes.resize(inks);
    for (std::vector<std::uint8_t>& plane : slot.planes) plane = take_band_plane();
  }
  // On any way out, once no task runs any more (Drain below ends first): the slots are
  // cleared where their last tiles wrote and kept for the next render.
  struct KeepRing {
    std::vector<BandPlanes>& ring;
    const std::vector<PixelRect>& stale;
    std::uint32_t across, side, width;
    ~KeepRing() {
      for (std::size_t s = 0; s < ring.size(); ++s) {
        for (std::vector<std::uint8_t>& plane : ring[s].planes) {
          const std::uint32_t rows =
              width == 0 ? 0 : static_cast<std::uint32_t>(plane.size() / width);
          for (std::uint32_t c = 0; c < across; ++c) {
            zero_rect(plane.data() + std::size_t{c} * side, width,
                      intersect_rect(stale[s * across + c],
                                     {0, 0, std::min(side, width - c * side), rows}));
          }
          keep_band_plane(std::move(plane));
        }
      }
    }
  } keep_ring{ring, stale, across, plan.side, width};
  const auto groups = std::make_unique<tbb::task_group[]>(window);
  const auto count_one = [&](std::uint32_t r, std::uint32_t c, TileRenderer& renderer) {
    TileOutputView view = renderer.own_output(width - c * plan.side, band_rows(r));
    renderer.render_tile(list, lists.of(std::size_t{r} * across + c), plan.page_transform,
                         c * plan.side + plan.area.x, r * plan.side + plan.area.y, pattern_limit,
                         view);
    CoverageCounts& counts = tile_counts[std::size_t{r % window} * across + c];
    counts.reset(counted_inks);
    const PixelRect& d = view.dirty;
    if (d.empty()) return;
    coverage::count_tile(view.planes, view.row_stride, d.x0, d.y0, d.width(), d.height(),
                         counting->total_ink_limit, counts);
    renderer.clear_own_output(d);
  };
  const auto render_one = [&](std::uint32_t r, std::uint32_t c) {
    const TileRendererLoan renderer(plan.side, inks, coverage, input.options.simulate_overprint,
                                    shared_cache, render_number);
    if (counting) {
      count_one(r, c, *renderer);
      return;
    }
    BandPlanes& band = ring[r % window];
    const std::size_t j = std::size_t{r % window} * across + c;
    const std::size_t x = std::size_t{c} * plan.side;
    std::uint8_t** starts = plane_starts.data() + j * inks;
    for (std::size_t k = 0; k < inks; ++k) starts[k] = band.planes[k].data() + x;
    TileOutputView view{
        {starts, inks}, width, std::min(plan.side, width - c * plan.side), band_rows(r), {}};
    const PixelRect old = intersect_rect(stale[j], {0, 0, view.width, view.height});
    if (!old.empty()) {
      for (std::size_t k = 0; k < inks; ++k) zero_rect(starts[k], view.row_stride, old);
    }
    renderer->render_tile(list, lists.of(std::size_t{r} * across + c), plan.page_transform,
                          c * plan.side + plan.area.x, r * plan.side + plan.area.y, pattern_limit,
                          view);
    stale[j] = view.dirty;
  };
  // A band's tiles start in order of their cost, dearest first, so that no expensive tile
  // starts last and holds up its band alone.
  using TileOrder = std::vector<std::pair<std::uint64_t, std::uint32_t>>;  // (cost, column)
  const auto start_tiles = [&](std::uint32_t r, TileOrder& order) {
    order.clear();
    for (std::uint32_t c = 0; c < across; ++c)
      order.emplace_back(tile_cost(list, lists.of(std::size_t{r} * across + c)), c);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [cost, c] : order) {
      groups[r % window].run([&render_one, r, c] { render_one(r, c); });
    }
  };
  // Ends every task still queued and waits for those running, on any way out: the tasks
  // refer to this frame (it is declared after all that they use).
  struct Drain {
    tbb::task_group* groups;
    std::uint32_t count;
    ~Drain() {
      for (std::uint32_t i = 0; i < count; ++i) groups[i].cancel();
      for (std::uint32_t i = 0; i < count; ++i) {
        try {
          groups[i].wait();
        } catch (...) {  // the first failure is already on its way out
        }
      }
    }
  } drain{groups.get(), window};

  TileOrder order;  // reused by the bands launched from this thread
  const auto launch = [&](std::uint32_t r) {
    if (counting) {
      start_tiles(r, order);
      return;
    }
    std::vector<std::vector<std::uint8_t>>& planes = ring[r % window].planes;
    const std::size_t bytes = std::size_t{width} * band_rows(r);
    if (r > 0 && r < window) {
      // A slot's planes are made when it is first used: fresh memory is costly to touch, so
      // that runs on the pool, beside the tiles of the bands before, never on this thread.
      groups[r].run([&start_tiles, slot = &planes, r, bytes] {
        tbb::parallel_for(std::size_t{0}, slot->size(),
                          [&](std::size_t k) { (*slot)[k].resize(bytes); });
        TileOrder own_order;
        start_tiles(r, own_order);
      });
      return;
    }
    // The first slot: nothing renders before it exists, so its zero pages are touched on
    // several threads at once. The last band is shorter and shrinks a slot's planes (no
    // reallocation).
    const auto prepare_start = timing_start(timing);
    if (r == 0 && inks > 1) {
      tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(std::size_t{0}, inks, [&](std::size_t k) { planes[k].resize(bytes); });
      });
    } else {
      for (std::vector<std::uint8_t>& plane : planes) plane.resize(bytes);
    }
    assemble_secs += timing_elapsed_secs(prepare_start);
    start_tiles(r, order);
  };

  for (std::uint32_t r = 0; r < window; ++r) launch(r);
  for (std::uint32_t r = 0; r < plan.tiles_down; ++r) {
    const auto tiles_start = timing_start(timing);
    groups[r % window].wait();
    tiles_secs += timing_elapsed_secs(tiles_start);

    // The caller's own parallel work (the sink's) is isolated: while it waits for it, this
    // thread takes none of the tiles queued behind.
    Delivery answer = Delivery::Continue;
    tbb::this_task_arena::isolate([&] {
      BandPlanes& band = ring[r % window];
      band.first_row = r * plan.side;
      band.rows = band_rows(r);
      const auto sink_start = timing_start(timing);
      answer = counting
                   ? delivery.deliver_counts(
                         band.first_row, band.rows, width,
                         std::span(tile_counts).subspan(std::size_t{r % window} * across, across))
                   : delivery.deliver(band);
      sink_secs += timing_elapsed_secs(sink_start);
    });
    if (answer != Delivery::Continue) return RenderOutcome::Stopped;  // Drain ends the rest
    // The slot is free: the band one window further down renders into it.
    if (r + window < plan.tiles_down) launch(r + window);
  }
  if (timing) {
    const std::string line =
        format_timing_line(tiles_secs, assemble_secs, sink_secs, plan.batch_bands);
    std::fputs(line.c_str(), stderr);
  }
  return RenderOutcome::Done;
}

}  // namespace detail
}  // namespace tunsel
