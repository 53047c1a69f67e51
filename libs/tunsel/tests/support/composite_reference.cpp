/*
 * Works out compositing one pixel at a time and writes the result in place, ink k of pixel p
 * sitting at k × plane_size + p. A closed group is walked over its rectangle, and each pixel that
 * counts becomes a knockout selection of the group's amounts, composited like an item. An item
 * lands in the innermost open group, or on the page when none is open. Group colours are averages
 * divided by the new alpha, with Terms giving the blended source; the page is treated as opaque
 * and moves towards the source.
 */
#include "support/composite_reference.h"

#include <algorithm>
#include <array>

#include "tunsel/blend.h"

namespace tunsel::testing {
namespace {

// Alphas up to this count as zero where a colour would be divided by them.
constexpr float kEpsilon = 1e-6f;
constexpr float kByteScale = 1.0f / 255.0f;

bool normal(BlendMode mode) { return !is_separable_blend(mode) && !is_non_separable_blend(mode); }

// X(k) against a backdrop of alpha ab and amounts cb (k × plane + p; null reads as no ink).
struct Terms {
  const InkSelection& selection;
  BlendMode mode;
  float ab;
  bool blended = false;
  // True only once process_blend is filled; with fewer than four inks it stays false even for a
  // non-separable mode.
  bool process = false;
  std::array<float, 4> process_blend{};

  Terms(const InkSelection& s, BlendMode m, std::size_t inks, float alpha, const float* cb,
        std::size_t plane, std::size_t p)
      : selection(s), mode(m), ab(alpha) {
    blended = ab > 0.0f && !normal(mode);
    if (blended && is_non_separable_blend(mode) && inks >= 4) {
      std::array<float, 4> backdrop, source;
      for (std::size_t k = 0; k < 4; ++k) {
        backdrop[k] = cb ? cb[k * plane + p] : 0.0f;
        // An ink the item leaves alone stands in with its backdrop amount, because the four inks
        // are blended together as one colour.
        source[k] = paints_ink(s, k) ? source_amount(s, k) : backdrop[k];
      }
      process_blend = blend_nonseparable(mode, backdrop, source);
      process = true;
    }
  }

  float operator()(std::size_t k, float cb) const {
    // Keeps amount × alpha of an unpainted ink: with ab 0.5, cb 0.8 and as 0.5 the new alpha is
    // 0.75 and the colour 0.4 / 0.75, so the product is still 0.4.
    if (!paints_ink(selection, k)) return ab * cb;
    const float cs = source_amount(selection, k);
    if (!blended) return cs;
    float b = cs;
    if (process) {
      if (k < 4) b = process_blend[k];
    } else if (is_separable_blend(mode)) {
      // The blend function works on light, not ink, hence the complements: multiplying ink 0.5 by
      // ink 0.5 gives 1 - 0.25 = 0.75.
      b = 1.0f - blend_separable(mode, 1.0f - cb, 1.0f - cs);
    }
    return (1.0f - ab) * cs + ab * b;
  }
};

}  // namespace

void reference_onto_page(std::span<float> planes, std::size_t plane_size, std::size_t ink_count,
                         std::size_t p, float alpha, const InkSelection& selection,
                         BlendMode blend_mode) {
  // All four backdrop amounts are read before any is written, since each result depends on all of
  // them. Inks past the fourth take the source unblended.
  if (is_non_separable_blend(blend_mode) && ink_count >= 4) {
    std::array<float, 4> backdrop, source;
    for (std::size_t k = 0; k < 4; ++k) {
      backdrop[k] = planes[k * plane_size + p];
      source[k] = paints_ink(selection, k) ? source_amount(selection, k) : backdrop[k];
    }
    const std::array<float, 4> blended = blend_nonseparable(blend_mode, backdrop, source);
    for (std::size_t k = 0; k < ink_count; ++k) {
      if (!paints_ink(selection, k)) continue;
      float& v = planes[k * plane_size + p];
      const float x = k < 4 ? blended[k] : source_amount(selection, k);
      v = v + (x - v) * alpha;
    }
    return;
  }
  auto move = [&](std::size_t k, float source) {
    float& v = planes[k * plane_size + p];
    const float x = is_separable_blend(blend_mode)
                        ? 1.0f - blend_separable(blend_mode, 1.0f - v, 1.0f - source)
                        : source;
    v = v + (x - v) * alpha;
  };
  if (selection.mode == InkSelection::Overprint) {
    for (std::uint16_t k : selection.inks) {
      if (k < ink_count) move(k, selection.amounts[k]);
    }
  } else {
    for (std::size_t k = 0; k < ink_count; ++k) move(k, source_amount(selection, k));
  }
}

void reference_item(const CompositeTarget& t, std::size_t p, float fs, float as,
                    const InkSelection& selection, BlendMode mode) {
  if (t.groups.empty()) {
    if (as > 0.0f) {
      reference_onto_page(t.ink_planes, t.plane_size, t.ink_count, p, as, selection, mode);
    }
    return;
  }
  GroupBuffer& g = t.groups.back();
  const std::size_t plane = t.plane_size;
  // Shape replaces what earlier items left, and alpha mixes with the initial backdrop: fs 1, as
  // 0.5, ab 0 turns an alpha of 0.8 into 0.5. With fs 1 and as 0 the initial backdrop comes back,
  // so zero alpha must not be skipped here.
  if (g.knockout) {
    const GroupBackdrop initial = element_backdrop(t);
    const float ab = initial.alpha_at(p);
    const float* cb = initial.colour_data();
    const float at = g.alpha[p];
    const float an = (1.0f - fs) * at + (fs - as) * ab + as;
    if (t.ink_count != 0 && an > kEpsilon) {
      const Terms x(selection, mode, t.ink_count, ab, cb, plane, p);
      for (std::size_t k = 0; k < t.ink_count; ++k) {
        float& c = g.colour[k * plane + p];
        const float cbk = cb ? cb[k * plane + p] : 0.0f;
        c = (x(k, cbk) * as + cbk * (fs - as) * ab + c * (1.0f - fs) * at) / an;
      }
    }
    g.alpha[p] = an;
    // The same step as for alpha with ab taken as 0, so the backdrop never enters own_alpha.
    if (!g.own_alpha.empty()) g.own_alpha[p] = as + (1.0f - fs) * g.own_alpha[p];
  } else if (as > 0.0f) {
    const float ab = g.alpha[p];
    const float ar = as + ab - as * ab;
    if (t.ink_count != 0 && ar > kEpsilon) {
      const Terms x(selection, mode, t.ink_count, ab, g.colour.data(), plane, p);
      for (std::size_t k = 0; k < t.ink_count; ++k) {
        float& c = g.colour[k * plane + p];
        const float cb = c;
        c = (x(k, cb) * as + cb * (ar - as)) / ar;
      }
    }
    g.alpha[p] = ar;
    if (!g.own_alpha.empty()) {
      const float own = g.own_alpha[p];
      g.own_alpha[p] = as + own - as * own;
    }
  }
  if (!g.shape.empty()) g.shape[p] = fs + g.shape[p] - fs * g.shape[p];
}

void reference_group(const CompositeTarget& t, const ClosedGroup& closed, std::size_t side,
                     std::span<float> amounts) {
  const GroupBuffer& g = *closed.buffer;
  const std::size_t plane = t.plane_size;
  const std::size_t inks = t.ink_count;
  InkSelection selection;
  selection.mode = InkSelection::Knockout;
  selection.amounts = amounts;
  // The closed group must already be off the stack, as the last open group is taken for its
  // parent.
  GroupBuffer* parent = t.groups.empty() ? nullptr : &t.groups.back();
  const GroupBackdrop start = element_backdrop(t);
  for (std::uint32_t y = g.rect.y0; y < g.rect.y1; ++y) {
    for (std::uint32_t x = g.rect.x0; x < g.rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      const float m =
          closed.soft_mask ? (closed.soft_mask[p] * kByteScale) * closed.alpha : closed.alpha;
      // A non-isolated group's alpha includes its backdrop; own_alpha leaves it out, so it is not
      // painted a second time.
      const float ag = g.isolated ? g.alpha[p] : g.own_alpha[p];
      const float w = m * ag;
      float shape = 0.0f;
      if (parent) {
        shape = g.shape.empty() ? ag : g.shape[p];
        if (closed.alpha_is_shape) shape *= m;
        // A pixel of no weight still has to reach a knockout parent if it has shape, because it
        // removes what earlier items painted there.
        if (!(w > 0.0f) && !(shape > 0.0f && parent->knockout)) continue;
      } else if (!(ag > kEpsilon) || !(w > 0.0f)) {
        continue;
      }
      if (!(ag > kEpsilon)) {
        std::fill(amounts.begin(), amounts.begin() + inks, 0.0f);
      } else if (g.isolated) {
        for (std::size_t k = 0; k < inks; ++k) amounts[k] = g.colour[k * plane + p];
      } else {
        const float* backdrop = start.colour_data();
        const float a0 = start.alpha_at(p);
        // Takes the backdrop back out of the colour: a0 1 and ag 0.5 give factor 1, so cn 0.6 over
        // c0 0.4 becomes 0.8, which at alpha 0.5 over 0.4 is 0.6 again.
        const float factor = a0 / ag - a0;
        for (std::size_t k = 0; k < inks; ++k) {
          const float cn = g.colour[k * plane + p];
          const float c0 = backdrop ? backdrop[k * plane + p] : 0.0f;
          amounts[k] = std::clamp(cn + (cn - c0) * factor, 0.0f, 1.0f);
        }
      }
      if (parent) {
        reference_item(t, p, shape, w, selection, closed.blend_mode);
      } else {
        reference_onto_page(t.ink_planes, plane, inks, p, w, selection, closed.blend_mode);
      }
    }
  }
}

}  // namespace tunsel::testing
