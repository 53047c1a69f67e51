#include "raster/clip_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/geometry/path_ops.h"
#include "raster/affine_ops.h"
#include "raster/paint_records.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// The tile's rows [y0, y1) that a mask is made for.
struct MaskRows {
  std::uint32_t y0;
  std::uint32_t y1;
};

bool box_misses_rows(const Rect& box, double side, MaskRows rows) {
  // A NaN box never misses: the path itself decides.
  return box.x1 <= 0 || box.y1 <= rows.y0 || box.x0 >= side || box.y0 >= rows.y1;
}

// True when `path` is one axis-aligned rectangle that, mapped by `m` (no turn but by quarter
// turns), holds the rows across the tile: every pixel of its mask there would be fully covered.
bool rectangle_holds_rows(const Path& path, const Affine& m, double side, MaskRows rows) {
  if (!((m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0))) return false;
  const std::optional<Rect> rect = axis_aligned_rect(path);
  if (!rect) return false;
  const Rect r = transform_rect(*rect, m);
  return r.x0 <= 0 && r.y0 <= rows.y0 && r.x1 >= side && r.y1 >= rows.y1;  // a NaN never holds
}

struct MaskExtent {
  PixelRect not_full;  // the bytes below 255 lie inside it
  bool any_coverage = false;
};

#if defined(__SSE2__)
// Bit i set: byte i of the 16 at p is not `value`.
unsigned others_in_16(const std::uint8_t* p, __m128i value) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, value))) & 0xFFFFu;
}
#endif

// The first column of [x, end) whose byte is not `value`, or `end`.
std::uint32_t first_other(const std::uint8_t* row, std::uint32_t x, std::uint32_t end,
                          std::uint8_t value) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  for (; x + 16 <= end; x += 16) {
    if (const unsigned m = others_in_16(row + x, v)) return x + std::countr_zero(m);
  }
#endif
  for (; x < end; ++x) {
    if (row[x] != value) return x;
  }
  return end;
}

// One past the last column of [begin, end) whose byte is not `value`, or `begin`.
std::uint32_t other_end(const std::uint8_t* row, std::uint32_t begin, std::uint32_t end,
                        std::uint8_t value) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  for (; end >= begin + 16; end -= 16) {
    if (const unsigned m = others_in_16(row + end - 16, v)) {
      return end - 16 + static_cast<std::uint32_t>(32 - std::countl_zero(m));
    }
  }
#endif
  for (; end > begin; --end) {
    if (row[end - 1] != value) return end;
  }
  return begin;
}

MaskExtent mask_extent(const std::uint8_t* mask, std::uint32_t side, MaskRows rows) {
  MaskExtent extent;
  for (std::uint32_t y = rows.y0; y < rows.y1; ++y) {
    const std::uint8_t* row = mask + std::size_t{y} * side;
    const std::uint32_t x0 = first_other(row, 0, side, 255);
    if (x0 == side) {
      extent.any_coverage = true;
      continue;
    }
    const std::uint32_t x1 = other_end(row, x0, side, 255);
    extent.not_full = union_rect(extent.not_full, {x0, y, x1, y + 1});
    if (!extent.any_coverage) {
      extent.any_coverage = x0 > 0 || x1 < side || first_other(row, x0, x1, 0) < x1;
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

namespace {

ClipMask build_clip_mask_of_rows(const PaintTarget& target, const ClipTable& clips,
                                 std::uint32_t clip, const Affine& device, bool use_cache,
                                 MaskRows rows) {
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
        box_misses_rows(map_rect(entry.bbox, device), side, rows) || !entry.path) {
      result.kind = ClipMask::Kind::Empty;
    } else if (outer.kind == ClipMask::Kind::Full &&
               rectangle_holds_rows(*entry.path, device, side, rows)) {
      result.kind = ClipMask::Kind::Full;  // a page's own clip, on all but its edge tiles
    } else {
      std::vector<std::uint8_t> buffer = scratch.coverage_buffers.take();
      const CoverageSettings& settings = target.coverage;
      CoverageRasterizer& raster = scratch.raster.raster;
      raster.begin({0, 0, side, side});
      raster.keep_rows(rows.y0, rows.y1);
      raster.add_path(*entry.path, device);
      raster.write_mask(buffer.data(), side,
                        {entry.fill_rule, settings.aliased, settings.threshold});
      if (outer.kind == ClipMask::Kind::Partial) {
        multiply_coverage(buffer.data(), outer.mask->data(), nullptr, side, outer.not_full);
      }
      const MaskExtent extent = mask_extent(buffer.data(), side, rows);
      if (extent.not_full.empty()) {
        result.kind = ClipMask::Kind::Full;
      } else if (!extent.any_coverage) {
        result.kind = ClipMask::Kind::Empty;
      } else {
        result.kind = ClipMask::Kind::Partial;
        result.not_full = extent.not_full;
        result.mask = cache.take_array(plane);
        const std::size_t from = std::size_t{rows.y0} * side, to = std::size_t{rows.y1} * side;
        std::copy(buffer.begin() + from, buffer.begin() + to, result.mask->begin() + from);
      }
      scratch.coverage_buffers.give(std::move(buffer));
    }
    if (use_cache) cache.store(chain[i], result);
    outer = std::move(result);
  }
  return outer;
}

}  // namespace

ClipMask build_clip_mask(const PaintTarget& target, const ClipTable& clips, std::uint32_t clip,
                         const Affine& device, bool use_cache) {
  return build_clip_mask_of_rows(target, clips, clip, device, use_cache, {0, target.side});
}

ClipMask build_clip_mask_in_rows(const PaintTarget& target, const ClipTable& clips,
                                 std::uint32_t clip, const Affine& device, std::uint32_t y0,
                                 std::uint32_t y1) {
  y1 = std::min(y1, target.side);
  return build_clip_mask_of_rows(target, clips, clip, device, false, {std::min(y0, y1), y1});
}

}  // namespace tunsel
