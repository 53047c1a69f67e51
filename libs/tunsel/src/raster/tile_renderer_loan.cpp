#include "raster/tile_renderer_loan.h"

#include <exception>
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
    const std::lock_guard lock(kept.mutex);
    if (!kept.renderers.empty()) {
      renderer_ = std::move(kept.renderers.back());
      kept.renderers.pop_back();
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
