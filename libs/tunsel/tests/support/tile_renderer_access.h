// A renderer's paint target for tests that call single painters (clip masks, soft masks)
// without rendering a tile.
#pragma once

#include <atomic>

#include "raster/paint_records.h"
#include "raster/tile_renderer.h"

namespace tunsel::testing {

struct TileRendererAccess {
  static const PaintTarget& target(TileRenderer& renderer, std::atomic<bool>* pattern_limit) {
    renderer.patterns_.limit = pattern_limit;
    return renderer.target_;
  }
};

// The target of `renderer`, a pattern painted in part setting `pattern_limit`.
inline const PaintTarget& paint_target(TileRenderer& renderer, std::atomic<bool>& pattern_limit) {
  return TileRendererAccess::target(renderer, &pattern_limit);
}

// The target of `renderer` for painters that draw no pattern (clip masks).
inline const PaintTarget& paint_target(TileRenderer& renderer) {
  return TileRendererAccess::target(renderer, nullptr);
}

}  // namespace tunsel::testing
