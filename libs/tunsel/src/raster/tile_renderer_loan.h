// Tile renderers kept by the threads that use them. A renderer's planes and scratch buffers
// are megabytes that its constructor touches, and touching fresh memory is a large part of a
// light page's time; so each thread keeps the renderer of its last tile, and the tiles of
// every later render on that thread (a run of pages, the viewer's tiles) reuse it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "raster/tile_renderer.h"

namespace tunsel {

// The calling thread's renderer lent for one tile of render `render` (a number no other
// render has): made for the same side, ink count, coverage settings and overprint mode (a
// kept one made otherwise is replaced), reading `bbox_cache` until the loan ends, its glyph
// outline caches emptied when it last served another render (font keys hold within one
// document only). A loan that ends while an exception leaves the tile frees
// the renderer, which may be unclean; otherwise it stays with the thread, clean as it is
// between two tiles. A loan taken while the thread's renderer is already lent gets a
// renderer of its own.
class TileRendererLoan {
 public:
  TileRendererLoan(std::uint32_t side, std::size_t ink_count, CoverageSettings coverage,
                   bool simulate_overprint, SharedBboxCache bbox_cache, std::uint64_t render);
  ~TileRendererLoan();
  TileRendererLoan(const TileRendererLoan&) = delete;
  TileRendererLoan& operator=(const TileRendererLoan&) = delete;

  TileRenderer& operator*() const { return *renderer_; }
  TileRenderer* operator->() const { return renderer_; }

 private:
  TileRenderer* renderer_ = nullptr;
  std::unique_ptr<TileRenderer> own_;  // set for a loan within a loan
  int exceptions_at_start_ = 0;
};

}  // namespace tunsel
