#include "raster/clip_mask.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/geometry/path_ops.h"
#include "raster/affine_ops.h"
#include "raster/paint_records.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

bool box_misses_tile(const Rect& box, double side) {
  // A NaN box never misses: the path itself decides.
  return box.x1 <= 0 || box.y1 <= 0 || box.x0 >= side || box.y0 >= side;
}

// True when `path` is one axis-aligned rectangle that, mapped by `m` (no turn but by quarter
// turns), holds the whole tile: every pixel of its mask would be fully covered.
bool rectangle_holds_tile(const Path& path, const Affine& m, double side) {
  if (!((m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0))) return false;
  const std::optional<Rect> rect = axis_aligned_rect(path);
  if (!rect) return false;
  const Rect r = transform_rect(*rect, m);
  return r.x0 <= 0 && r.y0 <= 0 && r.x1 >= side && r.y1 >= side;  // a NaN never holds
}

struct MaskExtent {
  PixelRect not_full;  // the bytes below 255 lie inside it
  bool any_coverage = false;
};

MaskExtent mask_extent(const std::uint8_t* mask, std::uint32_t side) {
  MaskExtent extent;
  for (std::uint32_t y = 0; y < side; ++y) {
    const std::uint8_t* row = mask + std::size_t{y} * side;
    const std::uint8_t* end = row + side;
    const auto first = std::find_if(row, end, [](std::uint8_t b) { return b != 255; });
    if (first == end) {
      extent.any_coverage = true;
      continue;
    }
    const auto last =
        std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first),
                     [](std::uint8_t b) { return b != 255; });
    const auto x0 = static_cast<std::uint32_t>(first - row);
    const auto x1 = static_cast<std::uint32_t>(last.base() - row);
    extent.not_full = union_rect(extent.not_full, {x0, y, x1, y + 1});
    if (!extent.any_coverage) {
      extent.any_coverage = x0 > 0 || x1 < side ||
                            std::any_of(first, last.base(), [](std::uint8_t b) { return b != 0; });
    }
  }
  return extent;
}

}  // namespace

void apply_clip(std::uint8_t* mask, const ClipMask& clip, const std::uint8_t* outer,
                std::uint32_t side, const PixelRect& rect) {
  if (clip.kind == ClipMask::Kind::Partial) {
    multiply_coverage(mask, clip.mask->data(), nullptr, side, intersect_rect(rect, clip.not_full));
  }
  if (outer != nullptr) multiply_coverage(mask, outer, nullptr, side, rect);
}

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
    } else if (outer.kind == ClipMask::Kind::Full &&
               rectangle_holds_tile(*entry.path, device, side)) {
      result.kind = ClipMask::Kind::Full;  // a page's own clip, on all but its edge tiles
    } else {
      std::vector<std::uint8_t> buffer = scratch.coverage_buffers.take();
      const CoverageSettings& settings = target.coverage;
      CoverageRasterizer& raster = scratch.raster.raster;
      raster.begin({0, 0, side, side});
      raster.add_path(*entry.path, device);
      raster.write_mask(buffer.data(), side,
                        {entry.fill_rule, settings.aliased, settings.threshold});
      if (outer.kind == ClipMask::Kind::Partial) {
        multiply_coverage(buffer.data(), outer.mask->data(), nullptr, side, outer.not_full);
      }
      const MaskExtent extent = mask_extent(buffer.data(), side);
      if (extent.not_full.empty()) {
        result.kind = ClipMask::Kind::Full;
      } else if (!extent.any_coverage) {
        result.kind = ClipMask::Kind::Empty;
      } else {
        result.kind = ClipMask::Kind::Partial;
        result.not_full = extent.not_full;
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
