#include "raster/paint_shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "raster/affine_ops.h"
#include "raster/leaf_paint.h"
#include "raster/tile_renderer.h"
#include "tunsel/limits.h"
#include "tunsel/shading_eval.h"

namespace tunsel {
namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// The entries of a computed colour table that one paint call has needed, each computed once
// per call; one per thread, its storage kept from call to call. A call numbers itself with a
// new stamp, so starting one clears nothing.
class ComputedEntries {
 public:
  static ComputedEntries& for_this_thread() {
    thread_local ComputedEntries entries;
    return entries;
  }

  void start_call() {
    if (++stamp_ == 0) {
      stamp_ = 1;
      stamps_.fill(0);
    }
  }

  // Entry i of `table`, computed on its first use in this call; null when it fails.
  const InkVector* entry(const ShadingTable& table, std::size_t i) {
    if (stamps_[i] != stamp_) {
      stamps_[i] = stamp_;
      computed_[i] = table.read(i, entries_[i]);
    }
    return computed_[i] ? &entries_[i] : nullptr;
  }

 private:
  std::array<InkVector, kShadingTableSize> entries_;
  std::array<std::uint32_t, kShadingTableSize> stamps_{};
  std::array<bool, kShadingTableSize> computed_{};
  std::uint32_t stamp_ = 0;
};

// The entries of a paint's colour table during one paint call: a stored table read into one
// entry reused from pixel to pixel, a computed one through this thread's cache.
class TableReader {
 public:
  explicit TableReader(const ShadingTable* table) : table_(table) {
    if (table_ && table_->is_computed()) {
      computed_ = &ComputedEntries::for_this_thread();
      computed_->start_call();
    }
  }

  // Entry i; null only when a computed entry fails.
  const InkVector* entry(std::size_t i) {
    if (computed_) return computed_->entry(*table_, i);
    table_->read(i, scratch_);
    return &scratch_;
  }

 private:
  const ShadingTable* table_;
  ComputedEntries* computed_ = nullptr;
  InkVector scratch_;
};

}  // namespace

void paint_shading_item(TileRenderer& r, const DisplayItem& item, const ShadingPaint& paint,
                        const std::uint8_t* coverage, const std::uint8_t* soft_mask,
                        const PixelRect& rect, const Affine& device, float alpha) {
  if (!paint.shading) return;
  const PreparedShading& s = *paint.shading;
  const auto pixel_to_page = invert(device);
  if (!pixel_to_page) return;
  const Affine to_shading = compose(*pixel_to_page, s.page_to_shading);
  const bool tabled =
      paint.table && paint.table->size() == kShadingTableSize &&
      (s.kind == ShadingKind::AxialRadialSingle || s.kind == ShadingKind::AxialRadialPerComponent);
  const std::size_t ncomp = s.color_space ? component_count(*s.color_space) : 0;
  std::array<float, limits::kMaxFunctionOutputs> comps{};
  const std::uint32_t side = r.side();
  const bool ais = item.alpha_is_shape;
  InkVector evaluated;
  TableReader table(tabled ? &*paint.table : nullptr);

  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      if (coverage[p] == 0) continue;
      const Point q = to_shading.apply({x + 0.5, y + 0.5});
      const InkVector* color = nullptr;
      if (tabled) {
        if (auto t = table_parameter(s, q)) {
          color = table.entry(table_index(*t));
        } else if (paint.background) {
          color = &*paint.background;
        }
      } else {
        switch (evaluate_shading_at(s, q, comps)) {
          case ShadingSample::Components:
            evaluated =
                color_to_inks(paint.converter,
                              std::span<const float>(comps.data(), std::min(ncomp, comps.size())));
            color = &evaluated;
            break;
          case ShadingSample::Background:
            if (paint.background) color = &*paint.background;
            break;
          case ShadingSample::Outside: break;
        }
      }
      if (color == nullptr) continue;
      const InkSelection selection = ink_color_selection(r, item, *color);
      const float c = coverage[p] * kByteScale;
      const float a = soft_mask ? (soft_mask[p] * kByteScale) * (c * alpha) : c * alpha;
      r.composite_item(p, c, a, selection, std::to_underlying(item.blend_mode), ais);
    }
  }
}

}  // namespace tunsel
