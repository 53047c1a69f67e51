#include "raster/tile_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/affine_ops.h"
#include "raster/clip_mask.h"
#include "raster/group_composite.h"
#include "raster/leaf_paint.h"
#include "raster/paint_pattern.h"
#include "raster/soft_mask_render.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// truncate(min(1, max(0, v)) × 255 + 0.5); not a number gives 0.
inline std::uint8_t amount_byte(float v) {
  const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN fails v > 0
  return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

// amount_byte of n values, 16 at a time where SSE2 is there: max(v, 0) keeps its second
// operand for a NaN and min(c, 1) its second for 1, as amount_byte does; the truncating
// conversion and the saturating packs of values 0..255 change nothing.
void amount_bytes(const float* v, std::uint8_t* b, std::size_t n) {
  std::size_t x = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 scale = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const auto four = [&](const float* p) {
    const __m128 c = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), one);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, scale), half));
  };
  for (; x + 16 <= n; x += 16) {
    const __m128i lo = _mm_packs_epi32(four(v + x), four(v + x + 4));
    const __m128i hi = _mm_packs_epi32(four(v + x + 8), four(v + x + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < n; ++x) b[x] = amount_byte(v[x]);
}

// True when any of the n values has a bit set (-0 included).
bool any_bits(const float* v, std::size_t n) {
  std::size_t x = 0;
#if defined(__SSE2__)
  __m128i bits = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4) bits = _mm_or_si128(bits, _mm_castps_si128(_mm_loadu_ps(v + x)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) != 0xFFFF) return true;
#endif
  for (; x < n; ++x)
    if (std::bit_cast<std::uint32_t>(v[x]) != 0) return true;
  return false;
}

// The paint a stencil mask fills with, through any depth of stencils inside stencils.
const ItemPaint& fill_paint(const ItemPaint& paint) {
  const ItemPaint* p = &paint;
  while (const StencilPaint* s = p->stencil()) p = &s->paint;
  return *p;
}

}  // namespace

TileRenderer::TileRenderer(std::uint32_t side, std::size_t ink_count, CoverageSettings coverage,
                           bool simulate_overprint, SharedBboxCache bbox_cache)
    : side_(side),
      ink_count_(ink_count),
      plane_size_(std::size_t{side} * side),
      coverage_(coverage),
      bbox_cache_(std::move(bbox_cache)),
      planes_(static_cast<float*>(
          std::calloc(std::max<std::size_t>(plane_size_ * ink_count, 1), sizeof(float)))),
      ink_written_(ink_count),
      scratch_(side, ink_count) {
  if (!planes_) throw std::bad_alloc();
  groups_.reserve(limits::kMaxOpenGroups);
  target_.side = side_;
  target_.ink_count = ink_count_;
  target_.coverage = coverage_;
  target_.simulate_overprint = simulate_overprint;
  target_.ink_planes = {planes_.get(), plane_size_ * ink_count};
  target_.groups = &groups_;
  target_.scratch = &scratch_;
  target_.patterns = &patterns_;
  target_.drawer = this;
}

bool TileRenderer::made_for(std::uint32_t side, std::size_t ink_count, CoverageSettings coverage,
                            bool simulate_overprint) const {
  return side == side_ && ink_count == ink_count_ && coverage.aliased == coverage_.aliased &&
         coverage.threshold == coverage_.threshold &&
         simulate_overprint == target_.simulate_overprint;
}

void TileRenderer::serve_render(std::uint64_t render) {
  if (render == render_) return;
  render_ = render;
  scratch_.raster.glyphs.clear();
  if (soft_mask_renderer_) soft_mask_renderer_->serve_render(render);
}

std::optional<PixelRect> TileRenderer::item_pixel_rect(const DisplayItem& item,
                                                       const Affine& device, bool use_cache) const {
  if (use_cache && bbox_cache_) {
    const auto it = bbox_cache_->find(&item);
    if (it != bbox_cache_->end())
      return pixel_rect_of_box(map_rect(it->second, tile_transform_), side_);
  }
  return pixel_rect_of_box(item_transformed_bbox(item, device), side_);
}

void TileRenderer::render_tile(const DisplayList& list, std::span<const std::uint32_t> indices,
                               const Affine& page, std::uint32_t x0, std::uint32_t y0,
                               std::atomic<bool>& pattern_limit, TileOutputView& out) {
  patterns_.limit = &pattern_limit;
  tile_transform_ = translation(-static_cast<double>(x0), -static_cast<double>(y0));
  Affine device = page;
  device.e -= x0;
  device.f -= y0;

  PixelRect dirty;
  for (std::uint32_t index : indices) {
    if (index >= list.items.size()) throw std::logic_error("tile item index outside the list");
    const DisplayItem& item = list.items[index];
    if (fill_paint(item.paint).tiling() != nullptr) {
      dirty = union_rect(dirty, {0, 0, side_, side_});
    } else if (const auto r = item_pixel_rect(item, device, true)) {
      dirty = union_rect(dirty, *r);
    }
  }
  out.dirty = {};
  if (dirty.empty()) return;

  scratch_.clip_masks.clear();
  scratch_.soft_masks.clear();
  patterns_.cells_left = limits::kMaxPatternCellsPerTile;
  // The planes are all zero here; plain fills of no ink skip where a plane is still zero.
  // Kept only for the items of this tile, whichever way it ends.
  std::fill(ink_written_.begin(), ink_written_.end(), PixelRect{});
  struct Tracking {
    PaintTarget& target;
    ~Tracking() { target.ink_written = nullptr; }
  } tracking{target_};
  target_.ink_written = ink_written_.data();
  for (std::uint32_t index : indices) {
    draw_item(list, list.items[index], device, nullptr, 1.0f, true);
  }
  if (!groups_.empty()) throw std::logic_error("pushed above");

  // Convert the dirty rectangle, as far as it lies inside the output, to bytes, and zero all
  // of it again for the next tile.
  const PixelRect written = intersect_rect(dirty, {0, 0, out.width, out.height});
  // Row by row, so that a row is cleared while it is still in the cache. A row still all zero
  // bits is left alone: its bytes in the output are 0 already, and an ink's pages nothing
  // painted stay untouched.
  for (std::size_t k = 0; k < ink_count_; ++k) {
    float* plane = planes_.get() + k * plane_size_;
    std::uint8_t* bytes = out.planes[k];
    for (std::uint32_t y = dirty.y0; y < dirty.y1; ++y) {
      float* row = plane + std::size_t{y} * side_;
      float* v = row + dirty.x0;
      if (!any_bits(v, dirty.width())) continue;
      if (y >= written.y0 && y < written.y1) {
        amount_bytes(row + written.x0, bytes + y * out.row_stride + written.x0, written.width());
      }
      std::memset(v, 0, sizeof(float) * dirty.width());
    }
  }
  out.dirty = written;
}

TileOutputView TileRenderer::own_output(std::uint32_t width, std::uint32_t height) {
  if (own_planes_.size() != ink_count_) {
    own_bytes_.assign(plane_size_ * ink_count_, 0);
    own_planes_.resize(ink_count_);
    for (std::size_t k = 0; k < ink_count_; ++k)
      own_planes_[k] = own_bytes_.data() + k * plane_size_;
  }
  return TileOutputView{own_planes_, side_, std::min(width, side_), std::min(height, side_), {}};
}

void TileRenderer::clear_own_output(const PixelRect& written) {
  for (std::uint8_t* plane : own_planes_) zero_rect(plane, side_, written);
}

std::vector<std::uint8_t> TileRenderer::render_tile(const DisplayList& list,
                                                    std::span<const std::uint32_t> indices,
                                                    const Affine& page, std::uint32_t x0,
                                                    std::uint32_t y0,
                                                    std::atomic<bool>& pattern_limit) {
  std::vector<std::uint8_t> bytes(plane_size_ * ink_count_, 0);
  std::vector<std::uint8_t*> planes(ink_count_);
  for (std::size_t k = 0; k < ink_count_; ++k) planes[k] = bytes.data() + k * plane_size_;
  TileOutputView view{planes, side_, side_, side_, {}};
  render_tile(list, indices, page, x0, y0, pattern_limit, view);
  return bytes;
}

void TileRenderer::draw_item(const DisplayList& list, const DisplayItem& item, const Affine& device,
                             const std::uint8_t* outer_mask, float alpha, bool use_caches) {
  if (const GroupPaint* group = item.paint.group()) {
    draw_group(list, item, *group, device, outer_mask, alpha, use_caches);
  } else {
    draw_leaf(list, item, device, outer_mask, alpha, use_caches);
  }
}

void TileRenderer::draw_group(const DisplayList& list, const DisplayItem& item,
                              const GroupPaint& group, const Affine& device,
                              const std::uint8_t* outer_mask, float alpha, bool use_caches) {
  auto rect = item_pixel_rect(item, device, use_caches);
  if (!rect) return;
  // Only the enclosing group's rectangle holds values and is composited further, so a group
  // never needs to reach past it (nor read its backdrop there).
  if (!groups_.empty()) {
    rect = intersect_rect(*rect, groups_.back().rect);
    if (rect->empty()) return;
  }
  if (item.clip) {
    // The group's clip only decides whether it is painted here; children carry their own.
    const ClipMask clip = build_clip_mask(target_, list.clips, *item.clip, device, use_caches);
    if (clip.kind == ClipMask::Kind::Empty) return;
  }
  const float effective_alpha = alpha * item.opacity;
  // A non-isolated, non-knockout group at full opacity with Normal blending and no soft mask,
  // outside any knockout group, composites exactly as its children painted straight into the
  // target (its backdrop is taken out again when it closes); painting them so saves the
  // buffer and keeps the result exact rather than equal up to rounding.
  const bool changes_nothing = !group.isolated && !group.knockout && effective_alpha == 1.0f &&
                               item.blend_mode == BlendMode::Normal && !item.soft_mask &&
                               !in_knockout_group();
  if (changes_nothing || groups_.size() >= limits::kMaxOpenGroups) {
    // Also when too deep to give this group planes of its own: its children paint into the
    // enclosing group, carrying its opacity.
    for (const DisplayItem& child : group.items) {
      draw_item(list, child, device, outer_mask, effective_alpha, use_caches);
    }
    return;
  }
  SharedMask soft_mask;
  if (item.soft_mask) {
    soft_mask = render_soft_mask(target_, *item.soft_mask, device, use_caches);
  }

  push_group_buffer(*rect, group.isolated, group.knockout);
  const std::size_t depth = groups_.size();
  for (const DisplayItem& child : group.items) {
    draw_item(list, child, device, outer_mask, 1.0f, use_caches);
  }
  GroupBuffer closed = pop_group_buffer(depth);

  std::vector<float>& amounts = scratch_.ink_amounts;
  amounts.resize(ink_count_, 0.0f);
  const ClosedGroup source{&closed, soft_mask ? soft_mask->data() : nullptr, effective_alpha,
                           item.alpha_is_shape, item.blend_mode};
  if (groups_.empty()) widen_written(target_, *rect);
  composite_group(target_.composite(), source, side_, amounts);
  recycle_buffers(std::move(closed));
  scratch_.soft_masks.release(std::move(soft_mask));
}

void TileRenderer::draw_leaf(const DisplayList& list, const DisplayItem& item, const Affine& device,
                             const std::uint8_t* outer_mask, float alpha, bool use_caches) {
  auto rect = item_pixel_rect(item, device, use_caches);
  if (!rect) return;
  // Inside a group only its rectangle is composited further.
  if (!groups_.empty()) {
    rect = intersect_rect(*rect, groups_.back().rect);
    if (rect->empty()) return;
  }
  ClipMask clip;
  if (item.clip) {
    // The clip is read inside the item's rectangle only: uncached, only its rows are made.
    clip = use_caches ? build_clip_mask(target_, list.clips, *item.clip, device, true)
                      : build_clip_mask_in_rows(target_, list.clips, *item.clip, device, rect->y0,
                                                rect->y1);
    if (clip.kind == ClipMask::Kind::Empty) return;
  }
  const float effective_alpha = alpha * item.opacity;
  SharedMask soft_mask;
  if (item.soft_mask) {
    soft_mask = render_soft_mask(target_, *item.soft_mask, device, use_caches);
  }
  const std::uint8_t* soft = soft_mask ? soft_mask->data() : nullptr;
  std::vector<std::uint8_t> coverage = scratch_.coverage_buffers.take();
  const ItemPaint& paint = fill_paint(item.paint);
  if (paint.tiling() != nullptr) std::fill(coverage.begin(), coverage.end(), 0);
  RasterScratch& raster = scratch_.raster;
  const std::uint64_t edges_before = raster.raster.lines_added();
  shape_coverage_mask(raster, item.shape, device, coverage_, side_, *rect, coverage.data());
  // Items drawn without caches are pattern cell items: their outline work counts.
  if (!use_caches) patterns_.charge_edges(raster.raster.lines_added() - edges_before);
  apply_clip(coverage.data(), clip, outer_mask, side_, *rect);
  const LeafPaint leaf{&item, coverage.data(), soft, *rect, device, effective_alpha};
  // Plain ink fills keep the planes' rectangles themselves; everything else may write any
  // plane inside its rectangle.
  if (item.paint.inks() == nullptr) widen_written(target_, *rect);
  if (const TilingPaint* tiling = paint.tiling()) {
    paint_tiling_cells(target_, leaf, *tiling);
  } else {
    paint_leaf_item(target_, leaf, item.paint);
  }
  scratch_.coverage_buffers.give(std::move(coverage));
  scratch_.soft_masks.release(std::move(soft_mask));
}

void TileRenderer::push_group_buffer(const PixelRect& rect, bool isolated, bool knockout) {
  const GroupBackdrop backdrop = element_backdrop(target_.composite());
  const bool with_shape = in_knockout_group();
  groups_.push_back(open_group_buffer(plane_pool_, side_, ink_count_, rect, isolated, knockout,
                                      with_shape, backdrop));
}

GroupBuffer TileRenderer::pop_group_buffer(std::size_t depth) {
  if (groups_.empty() || groups_.size() != depth) throw std::logic_error("pushed above");
  GroupBuffer top = std::move(groups_.back());
  groups_.pop_back();
  return top;
}

void TileRenderer::recycle_buffers(GroupBuffer&& buffer) {
  recycle_group_buffer(plane_pool_, std::move(buffer));
}

const PaintTarget& TileRenderer::soft_mask_target() {
  if (!soft_mask_renderer_) {
    soft_mask_renderer_ = std::make_unique<TileRenderer>(side_, 1, coverage_, true, nullptr);
    soft_mask_renderer_->target_.soft_mask_depth = target_.soft_mask_depth + 1;
  }
  return soft_mask_renderer_->target_;
}

}  // namespace tunsel
