#include "raster/tile_renderer_loan.h"

#include <exception>
#include <utility>

namespace tunsel {
namespace {

struct ThreadRenderer {
  std::unique_ptr<TileRenderer> renderer;
  bool lent = false;
};

ThreadRenderer& thread_renderer() {
  thread_local ThreadRenderer slot;
  return slot;
}

}  // namespace

TileRendererLoan::TileRendererLoan(std::uint32_t side, std::size_t ink_count,
                                   CoverageSettings coverage, bool simulate_overprint,
                                   SharedBboxCache bbox_cache, std::uint64_t render)
    : exceptions_at_start_(std::uncaught_exceptions()) {
  ThreadRenderer& slot = thread_renderer();
  if (slot.lent) {
    own_ = std::make_unique<TileRenderer>(side, ink_count, coverage, simulate_overprint,
                                          std::move(bbox_cache));
    renderer_ = own_.get();
    return;
  }
  if (!slot.renderer || !slot.renderer->made_for(side, ink_count, coverage, simulate_overprint)) {
    slot.renderer.reset();  // its memory goes before the new one's is touched
    slot.renderer =
        std::make_unique<TileRenderer>(side, ink_count, coverage, simulate_overprint, nullptr);
  }
  slot.renderer->serve_render(render);
  slot.renderer->set_bbox_cache(std::move(bbox_cache));
  slot.lent = true;
  renderer_ = slot.renderer.get();
}

TileRendererLoan::~TileRendererLoan() {
  if (own_) return;
  ThreadRenderer& slot = thread_renderer();
  slot.lent = false;
  // The cache belongs to the render the tile was part of.
  slot.renderer->set_bbox_cache(nullptr);
  if (std::uncaught_exceptions() > exceptions_at_start_) slot.renderer.reset();
}

}  // namespace tunsel
