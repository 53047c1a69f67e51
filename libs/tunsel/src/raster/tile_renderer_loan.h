// Tile renderers kept for the tiles that follow. A renderer's planes and scratch buffers are
// megabytes that its constructor touches, and touching fresh memory is a large part of a
// light page's time; so a tile borrows a kept renderer, and gives it back when it ends, for
// the tiles of this and every later render (a run of pages, the viewer's tiles). There are
// never more renderers than tiles rendered at once, whatever threads render them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "raster/tile_renderer.h"

namespace tunsel {

// A renderer lent for one tile of render `render` (a number no other render has): made for
// the same side, ink count, coverage settings and overprint mode (a kept one made otherwise
// is replaced), reading `bbox_cache` until the loan ends, its glyph outline caches emptied
// when it last served another render (font keys hold within one document only). A loan that
// ends while an exception leaves the tile frees the renderer, which may be unclean;
// otherwise it is kept, clean as it is between two tiles. A loan taken while another is out
// (a nested render) gets another renderer. A kept renderer made as asked is lent before one
// made otherwise.
class TileRendererLoan {
 public:
  TileRendererLoan(std::uint32_t side, std::size_t ink_count, CoverageSettings coverage,
                   bool simulate_overprint, SharedBboxCache bbox_cache, std::uint64_t render);
  ~TileRendererLoan();
  TileRendererLoan(const TileRendererLoan&) = delete;
  TileRendererLoan& operator=(const TileRendererLoan&) = delete;

  TileRenderer& operator*() const { return *renderer_; }
  TileRenderer* operator->() const { return renderer_.get(); }

 private:
  std::unique_ptr<TileRenderer> renderer_;
  int exceptions_at_start_ = 0;
};

}  // namespace tunsel
