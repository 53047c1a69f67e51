#include "tunsel/raster/render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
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
#include "raster/paint_shading.h"
#include "raster/pixel_rect.h"
#include "raster/render_plan.h"
#include "raster/render_timing.h"
#include "raster/spare_threads.h"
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

// The pixels of the rendered area an item may touch: its measured box (page pixels) when the
// cache has one, else its own box under the page transform.
Rect area_box(const DisplayItem& item, const RenderPlan& plan, const BboxCache& cache) {
  const Affine from_page = translation(-double(plan.area.x), -double(plan.area.y));
  if (const auto it = cache.find(&item); it != cache.end()) return map_rect(it->second, from_page);
  return map_rect(item.bbox, compose(plan.page_transform, from_page));
}

std::expected<TileLists, RenderError> bin_items(const DisplayList& list, std::uint64_t limit,
                                                const RenderPlan& plan, const BboxCache& cache) {
  const PixelRegion& area = plan.area;
  const std::uint64_t count = std::min<std::uint64_t>({limit, list.items.size(), 0xFFFFFFFFull});
  std::vector<TileSpan> spans;
  std::uint64_t entries = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const DisplayItem& item = list.items[i];
    const Rect b = area_box(item, plan, cache);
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

// True for the kinds of item that paint pixel by pixel or open buffers of their own.
bool dear_item(const DisplayItem& item) {
  const ItemPaint& paint = item.paint;
  return paint.image() != nullptr || paint.shading() != nullptr || paint.tiling() != nullptr ||
         paint.group() != nullptr || item.soft_mask != nullptr;
}

// What a tile is likely to cost, to start the dear ones first: one for each item listed, more
// for the dear kinds.
std::uint64_t tile_cost(const DisplayList& list, std::span<const std::uint32_t> items) {
  std::uint64_t cost = 0;
  for (const std::uint32_t i : items) cost += dear_item(list.items[i]) ? 16 : 1;
  return cost;
}

// What the tiles of a page paint: the tiles that dear items cover, each item in each of its
// tiles as the share of the tile its box covers, and the sum of the tiles' costs.
PageLoad page_load(const DisplayList& list, const TileLists& lists, const RenderPlan& plan,
                   const BboxCache& boxes) {
  PageLoad load;
  const double side = plan.side;
  for (std::size_t t = 0; t + 1 < lists.offsets.size(); ++t) {
    const auto items = lists.of(t);
    load.cost += tile_cost(list, items);
    const double x0 = side * double(t % plan.tiles_across);
    const double y0 = side * double(t / plan.tiles_across);
    for (const std::uint32_t i : items) {
      const DisplayItem& item = list.items[i];
      if (!dear_item(item)) {
        ++load.light_cost;
        continue;
      }
      const Rect b = area_box(item, plan, boxes);
      const double w = std::min(b.x1, x0 + side) - std::max(b.x0, x0);
      const double h = std::min(b.y1, y0 + side) - std::max(b.y0, y0);
      if (!(w > 0 && h > 0)) continue;
      load.dear_tiles += (w / side) * (h / side);
      const ShadingPaint* shading = item.paint.shading();
      if (shading != nullptr && item.soft_mask == nullptr && shading_spreads_rows(*shading)) {
        load.spread_tiles += (w / side) * (h / side);
      }
    }
  }
  return load;
}

// The tile lists of a render and the boxes they were binned by, which the tile renderers
// read again.
struct BinnedPage {
  TileLists lists;
  SharedBboxCache boxes;
};

// Group boxes are measured once per render and glyphs by their hinted outlines before the
// tile lists are made, so that an item is listed in every tile it can touch and the renderers
// need not measure a group again.
std::expected<BinnedPage, RenderError> bin_page(const DisplayList& list, std::uint64_t item_limit,
                                                const RenderPlan& plan,
                                                const CoverageSettings& coverage) {
  auto cache = std::make_shared<BboxCache>();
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
  return BinnedPage{std::move(*binned), std::move(cache)};
}

// True when an item of the list opens a group or paints through a soft mask: its renderers
// then keep group planes and masks beside their own.
bool paints_groups(const DisplayList& list) {
  return std::any_of(list.items.begin(), list.items.end(), [](const DisplayItem& item) {
    return item.paint.group() != nullptr || item.soft_mask != nullptr;
  });
}

// A counting render holds no planes, only a few counters per tile: the bands of up to this
// many tiles are in flight at once (all of an ordinary page's), never fewer than a render
// with planes keeps.
std::uint32_t band_window(const RenderPlan& plan, bool counting) {
  constexpr std::uint32_t kCountingTiles = 4096;
  return std::min(
      plan.tiles_down,
      counting ? std::max(plan.window_bands, std::max(kCountingTiles / plan.tiles_across, 1u))
               : plan.window_bands);
}

using detail::BandDelivery;
using detail::Delivery;
using detail::TileCounting;
using TileOrder = std::vector<std::pair<std::uint64_t, std::uint32_t>>;  // (cost, column)

// A ring of band slots: band r renders straight into the planes of slot r mod window while
// the caller delivers the bands before it, so the pool keeps rendering while the sink works,
// and no band is copied together from tile buffers. Every band has a task group of its own;
// the caller waits for band r's group only when band r is next to be delivered. The tasks
// refer to this object, which ends every one of them before its members go. With `arena`,
// the tiles render in it (on as many threads as it has) and the bands are delivered outside
// it, so that work the sink starts outlives the render's own arena.
class BandRing {
 public:
  BandRing(const RenderInput& input, const DisplayList& list, const RenderPlan& plan,
           const BinnedPage& binned, const CoverageSettings& coverage,
           std::optional<TileCounting> counting, std::uint64_t render_number,
           tbb::task_arena* arena, tbb::task_arena* spare)
      : arena_(arena),
        spare_(spare),
        input_(input),
        list_(list),
        plan_(plan),
        lists_(binned.lists),
        boxes_(binned.boxes),
        coverage_(coverage),
        counting_(counting),
        render_number_(render_number),
        inks_(static_cast<std::size_t>(input.ink_count)),
        across_(plan.tiles_across),
        width_(plan.area.width),
        window_(band_window(plan, counting.has_value())),
        counted_inks_(counting ? std::min(counting->counted_inks, inks_) : 0),
        pattern_limit_(input.pattern_limit ? *input.pattern_limit : own_pattern_limit_),
        ring_(window_),
        stale_(counting ? 0 : std::size_t{window_} * across_),
        plane_starts_(stale_.size() * inks_),
        tile_counts_(counting ? std::size_t{window_} * across_ : 0),
        groups_(std::make_unique<tbb::task_group[]>(window_)),
        timing_(timing_enabled()) {
    // The counts are sized here and the planes taken from the pool, so that no tile allocates.
    for (CoverageCounts& counts : tile_counts_) counts.reset(counted_inks_);
    for (BandPlanes& slot : ring_) {
      slot.width = width_;
      if (counting_) continue;
      slot.planes.resize(inks_);
      for (std::vector<std::uint8_t>& plane : slot.planes) plane = take_band_plane();
    }
  }
  BandRing(const BandRing&) = delete;
  BandRing& operator=(const BandRing&) = delete;
  ~BandRing() {
    in_arena([&] { drain(); });
    keep_planes();
  }

  // Delivers the bands top to bottom, launching the band one window further down into each
  // slot its band has left.
  RenderOutcome run(BandDelivery& delivery) {
    in_arena([&] {
      for (std::uint32_t r = 0; r < window_; ++r) launch(r);
    });
    for (std::uint32_t r = 0; r < plan_.tiles_down; ++r) {
      const auto tiles_start = timing_start(timing_);
      in_arena([&] { groups_[r % window_].wait(); });
      tiles_secs_ += timing_elapsed_secs(tiles_start);
      if (deliver(r, delivery) != Delivery::Continue) return RenderOutcome::Stopped;
      if (r + window_ < plan_.tiles_down) in_arena([&] { launch(r + window_); });
    }
    if (timing_) {
      const std::string line =
          format_timing_line(tiles_secs_, assemble_secs_, sink_secs_, plan_.batch_bands);
      std::fputs(line.c_str(), stderr);
    }
    return RenderOutcome::Done;
  }

 private:
  // Tiles are started and waited for in the render's arena, when it has one of its own.
  template <typename F>
  void in_arena(F&& f) {
    if (arena_ != nullptr) {
      arena_->execute(f);
    } else {
      f();
    }
  }

  std::uint32_t band_rows(std::uint32_t r) const {
    return std::min(plan_.area.height - r * plan_.side, plan_.side);
  }

  // The caller's own parallel work (the sink's) is isolated: while it waits for it, this
  // thread takes none of the tiles queued behind.
  Delivery deliver(std::uint32_t r, BandDelivery& delivery) {
    Delivery answer = Delivery::Continue;
    tbb::this_task_arena::isolate([&] {
      BandPlanes& band = ring_[r % window_];
      band.first_row = r * plan_.side;
      band.rows = band_rows(r);
      const auto sink_start = timing_start(timing_);
      answer =
          counting_
              ? delivery.deliver_counts(
                    band.first_row, band.rows, width_,
                    std::span(tile_counts_).subspan(std::size_t{r % window_} * across_, across_))
              : delivery.deliver(band);
      sink_secs_ += timing_elapsed_secs(sink_start);
    });
    return answer;
  }

  // Every tile borrows its thread's renderer (tile_renderer_loan.h); a renderer is clean
  // between tiles, so which thread renders which tile does not change a byte.
  void render_one(std::uint32_t r, std::uint32_t c) {
    const SpareThreadScope spare(spare_);
    const TileRendererLoan renderer(plan_.side, inks_, coverage_, input_.options.simulate_overprint,
                                    boxes_, render_number_);
    if (counting_) {
      count_one(r, c, *renderer);
      return;
    }
    BandPlanes& band = ring_[r % window_];
    const std::size_t j = std::size_t{r % window_} * across_ + c;
    const std::size_t x = std::size_t{c} * plan_.side;
    std::uint8_t** starts = plane_starts_.data() + j * inks_;
    for (std::size_t k = 0; k < inks_; ++k) starts[k] = band.planes[k].data() + x;
    TileOutputView view{
        {starts, inks_}, width_, std::min(plan_.side, width_ - c * plan_.side), band_rows(r), {}};
    // What the band before wrote into this tile place is cleared first, so a slot is zero
    // outside the dirty rectangles of its own band.
    const PixelRect old = intersect_rect(stale_[j], {0, 0, view.width, view.height});
    if (!old.empty()) {
      for (std::size_t k = 0; k < inks_; ++k) zero_rect(starts[k], view.row_stride, old);
    }
    renderer->render_tile(list_, lists_.of(std::size_t{r} * across_ + c), plan_.page_transform,
                          c * plan_.side + plan_.area.x, r * plan_.side + plan_.area.y,
                          pattern_limit_, view);
    stale_[j] = view.dirty;
  }

  // A counting render keeps the counts of each tile place of a slot instead of its planes:
  // the tile renders into the renderer's own output and is counted by this thread.
  void count_one(std::uint32_t r, std::uint32_t c, TileRenderer& renderer) {
    TileOutputView view = renderer.own_output(width_ - c * plan_.side, band_rows(r));
    renderer.render_tile(list_, lists_.of(std::size_t{r} * across_ + c), plan_.page_transform,
                         c * plan_.side + plan_.area.x, r * plan_.side + plan_.area.y,
                         pattern_limit_, view);
    CoverageCounts& counts = tile_counts_[std::size_t{r % window_} * across_ + c];
    counts.reset(counted_inks_);
    const PixelRect& d = view.dirty;
    if (d.empty()) return;
    coverage::count_tile(view.planes, view.row_stride, d.x0, d.y0, d.width(), d.height(),
                         counting_->total_ink_limit, counts);
    renderer.clear_own_output(d);
  }

  // A band's tiles start in order of their cost, dearest first, so that no expensive tile
  // starts last and holds up its band alone.
  void start_tiles(std::uint32_t r, TileOrder& order) {
    order.clear();
    for (std::uint32_t c = 0; c < across_; ++c)
      order.emplace_back(tile_cost(list_, lists_.of(std::size_t{r} * across_ + c)), c);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [cost, c] : order) {
      groups_[r % window_].run([this, r, c] { render_one(r, c); });
    }
  }

  // Sizes band r's slot and starts its tiles. Fresh memory is costly to touch, so a slot's
  // planes are made on the pool when it is first used, beside the tiles of the bands before.
  void launch(std::uint32_t r) {
    if (counting_) {
      start_tiles(r, order_);
      return;
    }
    std::vector<std::vector<std::uint8_t>>& planes = ring_[r % window_].planes;
    const std::size_t bytes = std::size_t{width_} * band_rows(r);
    if (r > 0 && r < window_) {
      groups_[r].run([this, slot = &planes, r, bytes] {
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
    const auto prepare_start = timing_start(timing_);
    if (r == 0 && inks_ > 1) {
      tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(std::size_t{0}, inks_, [&](std::size_t k) { planes[k].resize(bytes); });
      });
    } else {
      for (std::vector<std::uint8_t>& plane : planes) plane.resize(bytes);
    }
    assemble_secs_ += timing_elapsed_secs(prepare_start);
    start_tiles(r, order_);
  }

  // Ends every task still queued and waits for those running, on any way out, before the
  // state they use goes.
  void drain() {
    for (std::uint32_t i = 0; i < window_; ++i) groups_[i].cancel();
    for (std::uint32_t i = 0; i < window_; ++i) {
      try {
        groups_[i].wait();
      } catch (...) {  // the first failure is already on its way out
      }
    }
  }

  // Once no task runs any more, the slots are cleared where their last tiles wrote and kept
  // for the next render.
  void keep_planes() {
    for (std::size_t s = 0; s < ring_.size(); ++s) {
      for (std::vector<std::uint8_t>& plane : ring_[s].planes) {
        const std::uint32_t rows =
            width_ == 0 ? 0 : static_cast<std::uint32_t>(plane.size() / width_);
        for (std::uint32_t c = 0; c < across_; ++c) {
          zero_rect(plane.data() + std::size_t{c} * plan_.side, width_,
                    intersect_rect(stale_[s * across_ + c],
                                   {0, 0, std::min(plan_.side, width_ - c * plan_.side), rows}));
        }
        keep_band_plane(std::move(plane));
      }
    }
  }

  tbb::task_arena* const arena_;
  tbb::task_arena* const spare_;
  const RenderInput& input_;
  const DisplayList& list_;
  const RenderPlan& plan_;
  const TileLists& lists_;
  const SharedBboxCache& boxes_;
  const CoverageSettings coverage_;
  const std::optional<TileCounting> counting_;
  const std::uint64_t render_number_;
  const std::size_t inks_;
  const std::uint32_t across_, width_, window_;
  const std::size_t counted_inks_;
  std::atomic<bool> own_pattern_limit_{false};
  std::atomic<bool>& pattern_limit_;
  std::vector<BandPlanes> ring_;
  std::vector<PixelRect> stale_;  // what the band before wrote into each tile place of a slot
  std::vector<std::uint8_t*> plane_starts_;
  std::vector<CoverageCounts> tile_counts_;
  std::unique_ptr<tbb::task_group[]> groups_;
  TileOrder order_;  // reused by the bands launched from the caller's thread
  const bool timing_;
  double tiles_secs_ = 0, assemble_secs_ = 0, sink_secs_ = 0;
};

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
  // Each worker keeps a renderer's scratch: a page renders on as many as its tiles and the
  // scratch budget allow, and plans its ring of bands for them.
  const std::uint64_t room = render_workers(**planned, threads, paints_groups(list));
  if (room < threads) {
    planned = plan_render(input.width_pt, input.height_pt, input.options, input.region,
                          input.ink_count, room);
    if (!planned) return std::unexpected(planned.error());
  }
  const CoverageSettings coverage = coverage_settings(input.options);

  const std::uint64_t item_limit = isolated ? list.items.size() : input.item_limit;
  auto binned = bin_page(list, item_limit, **planned, coverage);
  if (!binned) return std::unexpected(binned.error());
  // Fewer workers plan a smaller ring on the same tile grid: the lists stay as they are.
  const std::uint64_t workers =
      busy_workers(room, page_load(list, binned->lists, **planned, *binned->boxes));
  if (workers < room) {
    planned = plan_render(input.width_pt, input.height_pt, input.options, input.region,
                          input.ink_count, workers);
    if (!planned) return std::unexpected(planned.error());
  }
  const RenderPlan& plan = **planned;

  // The number tells the thread's renderers which render they serve.
  static std::atomic<std::uint64_t> renders{0};
  const std::uint64_t render_number = ++renders;
  // A page on fewer workers than it has threads renders its tiles in an arena of its own;
  // the threads left over take rows of the painters that work pixel by pixel, in an arena
  // with a place kept for each worker, so that a worker spreading its rows never waits to
  // enter it.
  std::optional<tbb::task_arena> arena, spare;
  if (workers < threads) {
    arena.emplace(static_cast<int>(workers));
    spare.emplace(static_cast<int>(threads), static_cast<unsigned>(workers));
  }
  BandRing bands(input, list, plan, *binned, coverage, delivery.tile_counting(), render_number,
                 arena ? &*arena : nullptr, spare ? &*spare : nullptr);
  return bands.run(delivery);
}

}  // namespace detail
}  // namespace tunsel
