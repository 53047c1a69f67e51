// The sizes of one render, derived from page size × resolution × region × inks and checked
// against the memory ceiling before anything is allocated.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "platform/geometry/geometry.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {

struct RenderPlan {
  PixelSize page;           // W × H
  PixelRegion area;         // the rendered area, clamped, not empty
  std::uint32_t side = 16;  // tile side
  std::uint32_t tiles_across = 0;
  std::uint32_t tiles_down = 0;
  std::uint32_t batch_bands = 1;  // bands rendered per batch
  // Bands held at once (the ring of band slots): the band the sink takes and enough behind
  // it for two tiles a thread, at most a batch (the batch alone when that would pass the
  // memory ceiling).
  std::uint32_t window_bands = 1;
  std::uint64_t ink_count = 0;
  Affine page_transform;          // page space → page pixels (P)
  std::uint64_t fixed_bytes = 0;  // everything but the tile lists
};

// Checked a × b and a + b; none on overflow.
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b);
std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b);

// None (in the expected value) when the rendered area is empty. `threads` is the pool's
// thread count (at least 1). Fails when the tile grid passes 32-bit numbering or the buffers
// pass limits::kMaxRenderBytes.
std::expected<std::optional<RenderPlan>, RenderError> plan_render(
    double width_pt, double height_pt, const RenderOptions& options,
    const std::optional<PixelRegion>& region, std::uint64_t ink_count, std::uint64_t threads);

// The scratch all the workers of one render keep at most: renderers, their group planes and
// masks. A page whose renderers would pass it renders on fewer workers.
inline constexpr std::uint64_t kRenderScratchBudgetBytes = std::uint64_t{8} << 20;

// The workers `plan` renders on, out of `threads`: no more than it has tiles, nor than
// kRenderScratchBudgetBytes holds renderers (with as much again for group planes and masks
// when `groups`), at least one.
std::uint64_t render_workers(const RenderPlan& plan, std::uint64_t threads, bool groups);

// What the tiles of a page paint: how many tiles' worth of pixels its items painted pixel by
// pixel or into buffers of their own cover (images, shadings, tiling patterns, groups, soft
// masks), how many of those the painters that spread their rows over spare threads cover
// (raster/spare_threads.h), the sum of the tiles' costs (one for each item listed, 16 for each
// such item) and that of the other items alone.
struct PageLoad {
  double dear_tiles = 0;
  double spread_tiles = 0;
  std::uint64_t cost = 0;
  std::uint64_t light_cost = 0;
};

// A page whose dear items cover fewer than kDearTilesPerWorker tiles for each worker of its
// room renders in little more than the time of its recording and its sink: it keeps a worker
// for each kLightCostPerWorker of its cost, from kLightPageLeastWorkers to
// kLightPageMostWorkers, and not the memory of renderers that would wait.
inline constexpr double kDearTilesPerWorker = 2;
inline constexpr std::uint64_t kLightCostPerWorker = 800;
inline constexpr std::uint64_t kLightPageLeastWorkers = 2;
inline constexpr std::uint64_t kLightPageMostWorkers = 3;

// A page whose dear tiles are nearly all painted by painters that spread their rows, with
// little else on it, keeps kSpreadPageWorkers workers at most: the rows go to the threads
// left over, which need no renderer's memory.
inline constexpr double kSpreadShare = 0.8;
inline constexpr std::uint64_t kSpreadPageWorkers = 2;

// The workers a page of `load` keeps of the `room` render_workers gives it: at least one.
std::uint64_t busy_workers(std::uint64_t room, const PageLoad& load);

// Fails when the plan's buffers plus tile lists of `list_entries` item indices pass the
// ceiling.
std::expected<void, RenderError> check_tile_lists(const RenderPlan& plan,
                                                  std::uint64_t list_entries);

}  // namespace tunsel
