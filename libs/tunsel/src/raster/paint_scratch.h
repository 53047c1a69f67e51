// Scratch memory of one render worker, reused from item to item and tile to tile so that a
// warm renderer allocates (almost) nothing while it paints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/mask_cache.h"
#include "raster/shape_coverage.h"

namespace tunsel {

// Coverage buffers of tile side² bytes.
class CoveragePool {
 public:
  explicit CoveragePool(std::size_t length) : length_(length) {}
  // A pooled buffer (contents unspecified) or, when none is left, a new zeroed one.
  std::vector<std::uint8_t> take();
  // Keeps `buffer` for a later take when it has the pool's length; otherwise frees it.
  void give(std::vector<std::uint8_t> buffer);

 private:
  std::size_t length_;
  std::vector<std::vector<std::uint8_t>> spares_;
};

struct PaintScratch {
  PaintScratch(std::uint32_t side, std::size_t ink_count);

  CoveragePool coverage_buffers;
  RasterScratch raster;
  std::vector<float> ink_amounts;         // one per ink: the source amounts of a pixel or item
  std::vector<std::uint16_t> ink_list;    // the colorants a paint names
  std::vector<std::uint32_t> clip_chain;  // the clip references build_clip_mask walks
  ClipMaskCache clip_masks;               // emptied at the start of each tile
  SoftMaskCache soft_masks;               // emptied at the start of each tile
};

}  // namespace tunsel
