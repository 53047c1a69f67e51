#include "raster/render_plan.h"

#include <algorithm>

#include <fmt/format.h>

#include "tunsel/limits.h"

namespace tunsel {

std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

namespace {

RenderError too_large(const RenderPlan& plan) {
  return RenderError{fmt::format(
      "the render of {} × {} pixels with {} inks and {}-pixel tiles needs more than {} MiB "
      "of buffers",
      plan.area.width, plan.area.height, plan.ink_count, plan.side, limits::kMaxRenderBytes >> 20)};
}

// Product of all factors, none on overflow.
std::optional<std::uint64_t> product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t r = 1;
  for (std::uint64_t f : factors) {
    const auto next = checked_mul(r, f);
    if (!next) return std::nullopt;
    r = *next;
  }
  return r;
}

}  // namespace

std::expected<std::optional<RenderPlan>, RenderError> plan_render(
    double width_pt, double height_pt, const RenderOptions& options,
    const std::optional<PixelRegion>& region, std::uint64_t ink_count, std::uint64_t threads) {
  RenderPlan plan;
  plan.page = page_pixel_size(width_pt, height_pt, options.dpi);
  plan.area = clamp_region_to_size(
      region.value_or(PixelRegion{0, 0, plan.page.width, plan.page.height}), plan.page);
  if (plan.area.width == 0 || plan.area.height == 0) return std::nullopt;
  plan.side = tile_side(options.tile_size);
  plan.ink_count = ink_count;
  plan.tiles_across =
      static_cast<std::uint32_t>((std::uint64_t{plan.area.width} + plan.side - 1) / plan.side);
  plan.tiles_down =
      static_cast<std::uint32_t>((std::uint64_t{plan.area.height} + plan.side - 1) / plan.side);
  threads = std::max<std::uint64_t>(threads, 1);
  const std::uint64_t want = (4 * threads + plan.tiles_across - 1) / plan.tiles_across;
  plan.batch_bands = static_cast<std::uint32_t>(std::min<std::uint64_t>(want, plan.tiles_down));

  const double s = options.dpi / 72.0;
  plan.page_transform = {s, 0, 0, s, 0, plan.page.height - s * height_pt};

  // The tile grid is numbered in 32 bits.
  const std::uint64_t tiles = std::uint64_t{plan.tiles_across} * plan.tiles_down;
  if (tiles > 0xFFFFFFFFull) return std::unexpected(too_large(plan));

  const std::uint64_t plane = std::uint64_t{plan.side} * plan.side;
  // One tile renderer per pool thread: f32 ink planes, f64 accumulation rows, 8-bit coverage
  // and clip buffers.
  const auto renderer =
      checked_add(product({plane, ink_count, 4}).value_or(UINT64_MAX), plane * 16);
  const auto renderers = renderer ? checked_mul(*renderer, threads) : std::nullopt;
  const auto lists = checked_mul(tiles + 1, 8);
  const auto total_for = [&](std::uint64_t window) {
    // The ring of band slots the tiles render into; the sink reads the slots themselves.
    const auto ring = product({window, ink_count, plan.area.width, plan.side});
    std::optional<std::uint64_t> total = renderers;
    for (const auto& part : {ring, lists}) {
      total = total && part ? checked_add(*total, *part) : std::nullopt;
    }
    return total;
  };
  // The band the sink takes and enough bands behind it to give every thread two tiles: the
  // pool keeps rendering while the sink works, and every band held costs fresh memory
  // (first-touch page faults are a large part of a page's time).
  const std::uint64_t behind = (2 * threads + plan.tiles_across - 1) / plan.tiles_across;
  const std::uint32_t ahead = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      std::min<std::uint64_t>(behind, plan.batch_bands) + 1, plan.tiles_down));
  for (const std::uint32_t window : {ahead, plan.batch_bands}) {
    const auto total = total_for(window);
    if (!total || *total > limits::kMaxRenderBytes) continue;
    plan.window_bands = window;
    plan.fixed_bytes = *total;
    return plan;
  }
  return std::unexpected(too_large(plan));
}

std::uint64_t render_workers(const RenderPlan& plan, std::uint64_t threads, bool groups) {
  const std::uint64_t plane = std::uint64_t{plan.side} * plan.side;
  // A renderer's f32 ink planes and its 8-bit and f64 buffers; a page with groups keeps
  // about as much again in group buffers, soft masks and mask caches.
  const std::uint64_t renderer = plane * plan.ink_count * 4 + plane * 16;
  const std::uint64_t each = groups ? 2 * renderer : renderer;
  const std::uint64_t tiles = std::uint64_t{plan.tiles_across} * plan.tiles_down;
  const std::uint64_t fit = kRenderScratchBudgetBytes / std::max<std::uint64_t>(each, 1);
  return std::max<std::uint64_t>(1, std::min({threads, tiles, fit}));
}

std::uint64_t busy_workers(std::uint64_t room, const PageLoad& load) {
  room = std::max<std::uint64_t>(room, 1);
  if (load.dear_tiles > 0 && load.spread_tiles >= kSpreadShare * load.dear_tiles &&
      load.light_cost <= kLightCostPerWorker) {
    room = std::min(room, kSpreadPageWorkers);
  }
  if (load.dear_tiles >= kDearTilesPerWorker * double(room)) return room;
  const std::uint64_t by_cost = (load.cost + kLightCostPerWorker - 1) / kLightCostPerWorker;
  return std::min({room, kLightPageMostWorkers, std::max(kLightPageLeastWorkers, by_cost)});
}

std::expected<void, RenderError> check_tile_lists(const RenderPlan& plan,
                                                  std::uint64_t list_entries) {
  const auto bytes = checked_mul(list_entries, 4);
  const auto total = bytes ? checked_add(plan.fixed_bytes, *bytes) : std::nullopt;
  if (!total || *total > limits::kMaxRenderBytes) return std::unexpected(too_large(plan));
  return {};
}

}  // namespace tunsel
