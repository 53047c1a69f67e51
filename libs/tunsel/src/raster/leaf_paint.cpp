/*
 * Paints one leaf item through its coverage mask, choosing the routine by the kind of paint. Plain
 * ink colours are first turned into a selection, meaning which inks to paint and how much of each,
 * kept in the target's scratch vectors. With a group open or a blend mode other than Normal, that
 * selection goes to the general compositor. Otherwise each ink is blended straight onto its opaque
 * plane by vector loops, and the record of written rectangles lets zero amounts skip areas that
 * are still blank. The selection points into scratch, so it must be used before the next item
 * refills it.
 */
#include "raster/leaf_paint.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/composite.h"
#include "raster/group_composite.h"
#include "raster/paint_image.h"
#include "raster/paint_shading.h"
#include "tunsel/shading_paint.h"

namespace tunsel {
namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// One ink over the rectangle on the opaque ink planes: v ← v + (amount − v) × t where t > 0,
// t = coverage × alpha (× soft mask), each byte taken times the f32 constant 1/255. Chosen
// once per item, so the pixel loops carry no branches on the paint. Runs of 16 uncovered
// pixels are skipped whole; at alpha 1 without a soft mask, runs of 16 fully covered pixels
// (t = 1) take the amount itself; the rest goes four pixels at a time, the last few one by
// one.
template <bool kSoftMask>
void paint_run_rows(float* plane, std::uint32_t side, float amount, const std::uint8_t* coverage,
                    const std::uint8_t* soft_mask, const PixelRect& rect, float alpha) {
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(kByteScale);
  const __m128 a = _mm_set1_ps(alpha);
  const __m128 target = _mm_set1_ps(amount);
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
  // A soft mask rules the shortcut out because full coverage alone then no longer means t = 1.
  const bool solid_runs = !kSoftMask && alpha == 1.0f;
#endif
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    const std::size_t row = std::size_t{y} * side;
    const std::uint8_t* c = coverage + row;
    const std::uint8_t* s = kSoftMask ? soft_mask + row : nullptr;
    float* v = plane + row;
    std::uint32_t x = rect.x0;
#if defined(__SSE2__)
    // The rectangle may start at any x, so loads and stores are the unaligned kind. The bound
    // keeps all 16 pixels inside the rectangle.
    for (; x + 16 <= rect.x1; x += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) == 0xFFFF) continue;
      if (solid_runs && _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, full)) == 0xFFFF) {
        for (int q = 0; q < 4; ++q) _mm_storeu_ps(v + x + 4 * q, target);
        continue;
      }
      // Interleaving with zeros widens bytes to 16 and then 32 bits, giving four groups of four
      // integers in pixel order, ready for conversion to float.
      const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
      const __m128i words[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
      __m128i soft_words[4];
      if constexpr (kSoftMask) {
        const __m128i sb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i slo = _mm_unpacklo_epi8(sb, zero), shi = _mm_unpackhi_epi8(sb, zero);
        soft_words[0] = _mm_unpacklo_epi16(slo, zero);
        soft_words[1] = _mm_unpackhi_epi16(slo, zero);
        soft_words[2] = _mm_unpacklo_epi16(shi, zero);
        soft_words[3] = _mm_unpackhi_epi16(shi, zero);
      }
      for (int q = 0; q < 4; ++q) {
        // The factors are grouped as in the scalar loop below. Float products depend on grouping,
        // so another order could make a pixel's value vary with the loop that reached it. Coverage
        // 128 at alpha 0.5 gives t of about 0.251, which moves a plane value of 0 towards amount 1
        // by that much.
        __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(words[q]), scale), a);
        if constexpr (kSoftMask) {
          t = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(soft_words[q]), scale), t);
        }
        float* p = v + x + 4 * q;
        const __m128 old = _mm_loadu_ps(p);
        const __m128 moved = _mm_add_ps(old, _mm_mul_ps(_mm_sub_ps(target, old), t));
        // Lanes with t above 0 take the moved value; the others get their old bits back unchanged.
        const __m128 keep = _mm_cmpgt_ps(t, _mm_setzero_ps());
        _mm_storeu_ps(p, _mm_or_ps(_mm_and_ps(keep, moved), _mm_andnot_ps(keep, old)));
      }
    }
    // The rest of the row four pixels at a time, with the same arithmetic.
    for (; x + 4 <= rect.x1; x += 4) {
      std::uint32_t four;
      // Copying the bytes avoids an unaligned or wrongly typed read, and the zero test works in
      // either byte order.
      std::memcpy(&four, c + x, 4);
      if (four == 0) continue;
      const __m128i words = _mm_unpacklo_epi16(
          _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
      __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(words), scale), a);
      if constexpr (kSoftMask) {
        std::uint32_t soft;
        std::memcpy(&soft, s + x, 4);
        const __m128i soft_words = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(soft)), zero), zero);
        t = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(soft_words), scale), t);
      }
      float* p = v + x;
      const __m128 old = _mm_loadu_ps(p);
      const __m128 moved = _mm_add_ps(old, _mm_mul_ps(_mm_sub_ps(target, old), t));
      const __m128 keep = _mm_cmpgt_ps(t, _mm_setzero_ps());
      _mm_storeu_ps(p, _mm_or_ps(_mm_and_ps(keep, moved), _mm_andnot_ps(keep, old)));
    }
#endif
    // Finishes the last one to three pixels of a row, or does the whole row where SSE2 is not
    // available.
    for (; x < rect.x1; ++x) {
      float t = (c[x] * kByteScale) * alpha;
      if constexpr (kSoftMask) t = (s[x] * kByteScale) * t;
      const float moved = v[x] + (amount - v[x]) * t;
      v[x] = t > 0.0f ? moved : v[x];
    }
  }
}

void paint_run(float* plane, std::uint32_t side, float amount, const std::uint8_t* coverage,
               const std::uint8_t* soft_mask, const PixelRect& rect, float alpha) {
  if (soft_mask) {
    paint_run_rows<true>(plane, side, amount, coverage, soft_mask, rect, alpha);
  } else {
    paint_run_rows<false>(plane, side, amount, coverage, nullptr, rect, alpha);
  }
}

void paint_ink_vector(const PaintTarget& target, const LeafPaint& leaf, const InkVector& inks) {
  const DisplayItem& item = *leaf.item;
  const std::size_t n = target.ink_count;
  // This call fills the scratch vectors that the two references below name, so it has to come
  // before they are read.
  const InkSelection selection = ink_color_selection(target, item, inks);
  const std::vector<float>& amounts = target.scratch->ink_amounts;
  const std::vector<std::uint16_t>& list = target.scratch->ink_list;

  const std::span<float> planes = target.ink_planes;
  const std::uint32_t side = target.side;
  const std::size_t plane_size = target.plane_size();
  const std::uint8_t* coverage = leaf.coverage;
  const std::uint8_t* soft_mask = leaf.soft_mask;
  const PixelRect& rect = leaf.rect;
  const float alpha = leaf.alpha;
  if (target.group_open() || item.blend_mode != BlendMode::Normal) {
    // With a group open, painting lands in the group's buffer and the ink planes stay as they are,
    // so nothing is recorded for them here.
    if (!target.group_open()) widen_written(target, rect);
    const CoverageSource source{coverage, soft_mask, rect, side, alpha, item.alpha_is_shape};
    composite_coverage(target.composite(), source, selection, item.blend_mode);
    return;
  }

  // Direct path: Normal blending onto the opaque planes, one run per painted ink. No ink
  // (amount 0) over a plane's zeros leaves zeros, at any coverage and alpha in 0..1: where the
  // renderer knows a plane is still zero, such a run is left out there.
  PixelRect* written = alpha >= 0.0f && alpha <= 1.0f ? target.ink_written : nullptr;
  // Paints one ink and keeps its written rectangle up to date. A nonzero amount widens that
  // rectangle by the whole item. A zero amount can only lighten ink already there, so it is cut to
  // the overlap and widens nothing: an item over x 0 to 100 on a plane written from 80 to 200
  // paints only 80 to 100.
  const auto run = [&](std::size_t k, float amount) {
    PixelRect r = rect;
    if (written != nullptr) {
      if (amount == 0.0f) {
        r = intersect_rect(rect, written[k]);
        if (r.empty()) return;
      } else {
        written[k] = union_rect(written[k], rect);
      }
    }
    paint_run(planes.data() + k * plane_size, side, amount, coverage, soft_mask, r, alpha);
  };
  // With the shortcut off, run does not touch the per-ink rectangles, so the item's area is
  // reported once here.
  if (written == nullptr) widen_written(target, rect);
  switch (selection.mode) {
    case InkSelection::Every:
      for (std::size_t k = 0; k < n; ++k) run(k, selection.amount);
      break;
    // Inks the colour does not name have amount 0 here, so they are painted too and clear what
    // lies beneath. Overprint walks the list instead and leaves the unnamed planes alone.
    case InkSelection::Knockout:
      for (std::size_t k = 0; k < n; ++k) run(k, amounts[k]);
      break;
    case InkSelection::Overprint:
      for (std::uint16_t k : list) run(k, amounts[k]);
      break;
  }
}

}  // namespace

// Builds the selection in storage the caller provides. The returned spans point into amounts and
// list, so both must outlive the selection, and amounts needs room for one float per ink of the
// target.
InkSelection ink_color_selection_in(const PaintTarget& target, const DisplayItem& item,
                                    const InkVector& inks, std::span<float> amounts,
                                    std::span<std::uint16_t> list) {
  const std::size_t n = target.ink_count;
  // Knockout reads an amount for every ink, so values left by an earlier colour must be cleared
  // first.
  std::fill(amounts.begin(), amounts.end(), 0.0f);
  InkSelection selection;
  if (inks.is_every_colorant()) {
    selection.mode = InkSelection::Every;
    selection.amount = inks.every_amount();
    return selection;
  }
  std::size_t listed = 0;
  for (const InkPair& pair : inks.pairs()) {
    // With four inks, a pair for colorant 7 is skipped while one for colorant 1 is stored.
    if (pair.colorant >= n) continue;  // no such plane (the reserved index included)
    amounts[pair.colorant] = pair.amount;
    if (listed < list.size()) list[listed++] = pair.colorant;
  }
  selection.mode = item_knocks_out(item, target.simulate_overprint) ? InkSelection::Knockout
                                                                    : InkSelection::Overprint;
  selection.amounts = amounts;
  selection.inks = list.first(listed);
  return selection;
}

InkSelection ink_color_selection(const PaintTarget& target, const DisplayItem& item,
                                 const InkVector& inks) {
  std::vector<float>& amounts = target.scratch->ink_amounts;
  std::vector<std::uint16_t>& list = target.scratch->ink_list;
  // Sized for the larger of the two counts so that no pair is cut off. The shrink after the call
  // leaves just the listed inks; making a vector smaller does not reallocate, so the span in the
  // selection stays valid.
  list.resize(std::max(target.ink_count, inks.pairs().size()));
  InkSelection selection = ink_color_selection_in(target, item, inks, amounts, list);
  list.resize(selection.inks.size());
  return selection;
}

// The first kind that matches is painted, and a paint of none of these four kinds draws nothing.
// The paint comes separately from the leaf, whose item still supplies the blend mode and overprint
// behaviour for ink colours.
void paint_leaf_item(const PaintTarget& target, const LeafPaint& leaf, const ItemPaint& paint) {
  if (const InkVector* inks = paint.inks()) {
    paint_ink_vector(target, leaf, *inks);
  } else if (const ImagePaint* image = paint.image()) {
    paint_image_item(target, leaf, *image);
  } else if (const StencilPaint* stencil = paint.stencil()) {
    paint_stencil_item(target, leaf, *stencil);
  } else if (const ShadingPaint* shading = paint.shading()) {
    paint_shading_item(target, leaf, *shading);
  }
}

}  // namespace tunsel
