#include "raster/clip_mask.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "raster/affine_ops.h"
#include "raster/paint_records.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

bool box_misses_tile(const Rect& box, double side) {
  // A NaN box never misses: the path itself decides.
  return box.x1 <= 0 || box.y1 <= 0 || box.x0 >= side || box.y0 >= side;
}

}  // namespace

ClipMask build_clip_mask(const PaintTarget& target, const ClipTable& clips, std::uint32_t clip,
                         const Affine& device, bool use_cache) {
  PaintScratch& scratch = *target.scratch;
  ClipMaskCache& cache = scratch.clip_masks;
  // Walk out from the item's clip to the outermost one (or the first that is cached), then
  // build the chain from the outside in.
  std::vector<std::uint32_t>& chain = scratch.clip_chain;
  chain.clear();
  ClipMask outer;  // Full: nothing encloses the outermost clip
  std::uint32_t ref = clip;
  for (;;) {
    if (ref >= clips.size()) throw std::logic_error("clip reference outside the clip table");
    if (use_cache) {
      if (const ClipMask* hit = cache.find(ref)) {
        outer = *hit;
        break;
      }
    }
    chain.push_back(ref);
    const auto& parent = clips[ref].parent;
    if (!parent) break;
    // Clips are appended after the clip they nest in; anything else would loop.
    if (*parent >= ref) throw std::logic_error("clip parent set after its child");
    ref = *parent;
  }

  const std::uint32_t side = target.side;
  const std::size_t plane = std::size_t{side} * side;
  for (std::size_t i = chain.size(); i-- > 0;) {
    const ClipEntry& entry = clips[chain[i]];
    ClipMask result;
    if (outer.kind == ClipMask::Kind::Empty ||
        box_misses_tile(map_rect(entry.bbox, device), side) || !entry.path) {
      result.kind = ClipMask::Kind::Empty;
    } else {
      std::vector<std::uint8_t> buffer = scratch.coverage_buffers.take();
      const CoverageSettings& settings = target.coverage;
      CoverageRasterizer& raster = scratch.raster.raster;
      raster.begin({0, 0, side, side});
      raster.add_path(*entry.path, device);
      raster.write_mask(buffer.data(), side,
                        {entry.fill_rule, settings.aliased, settings.threshold});
      if (outer.kind == ClipMask::Kind::Partial) {
        multiply_coverage(buffer.data(), outer.mask->data(), nullptr, side, {0, 0, side, side});
      }
      const bool all_full =
          std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 255; });
      const bool all_empty = !all_full && std::all_of(buffer.begin(), buffer.end(),
                                                      [](std::uint8_t b) { return b == 0; });
      if (all_full) {
        result.kind = ClipMask::Kind::Full;
      } else if (all_empty) {
        result.kind = ClipMask::Kind::Empty;
      } else {
        result.kind = ClipMask::Kind::Partial;
        result.mask = cache.take_array(plane);
        std::copy(buffer.begin(), buffer.end(), result.mask->begin());
      }
      scratch.coverage_buffers.give(std::move(buffer));
    }
    if (use_cache) cache.store(chain[i], result);
    outer = std::move(result);
  }
  return outer;
}

}  // namespace tunsel
