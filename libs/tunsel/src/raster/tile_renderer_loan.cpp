#include "raster/tile_renderer_loan.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "tunsel/raster/render.h"

namespace tunsel {
namespace {

// The renderers no tile uses at the moment, the last one given back on top.
struct KeptRenderers {
  std::mutex mutex;
  std::vector<std::unique_ptr<TileRenderer>> renderers;
};

KeptRenderers& kept_renderers() {
  // Never destroyed: pool threads may still give a renderer back while the program ends.
  static auto* kept = new KeptRenderers;
  return *kept;
}

}  // namespace

TileRendererLoan::TileRendererLoan(std::uint32_t side, std::size_t ink_count,
                                   CoverageSettings coverage, bool simulate_overprint,
                                   SharedBboxCache bbox_cache, std::uint64_t render)
    : exceptions_at_start_(std::uncaught_exceptions()) {
  KeptRenderers& kept = kept_renderers();
  {
    // A kept renderer made for this render's kind is taken first: renders of two kinds at
    // once (an export beside the window's preflight) would otherwise free and remake one at
    // almost every tile, and every fresh renderer faults its memory in again.
    const std::lock_guard lock(kept.mutex);
    auto& stack = kept.renderers;
    auto match = std::find_if(stack.rbegin(), stack.rend(), [&](const auto& kept_one) {
      return kept_one->made_for(side, ink_count, coverage, simulate_overprint);
    });
    if (match == stack.rend() && !stack.empty()) match = stack.rbegin();
    if (match != stack.rend()) {
      renderer_ = std::move(*match);
      stack.erase(std::next(match).base());
    }
  }
  if (!renderer_ || !renderer_->made_for(side, ink_count, coverage, simulate_overprint)) {
    renderer_.reset();  // its memory goes before the new one's is touched
    renderer_ =
        std::make_unique<TileRenderer>(side, ink_count, coverage, simulate_overprint, nullptr);
  }
  renderer_->serve_render(render);
  renderer_->set_bbox_cache(std::move(bbox_cache));
}

TileRendererLoan::~TileRendererLoan() {
  // The cache belongs to the render the tile was part of.
  renderer_->set_bbox_cache(nullptr);
  if (std::uncaught_exceptions() > exceptions_at_start_) return;  // freed with the loan
  KeptRenderers& kept = kept_renderers();
  const std::lock_guard lock(kept.mutex);
  try {
    kept.renderers.push_back(std::move(renderer_));
  } catch (...) {  // no room to keep it: it is freed with the loan
  }
}

std::size_t release_idle_tile_renderers() {
  // Freed outside the lock: a tile that starts meanwhile makes its own renderer.
  std::vector<std::unique_ptr<TileRenderer>> idle;
  {
    KeptRenderers& kept = kept_renderers();
    const std::lock_guard lock(kept.mutex);
    idle.swap(kept.renderers);
  }
  return idle.size();
}

}  // namespace tunsel
