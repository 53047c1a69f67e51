// The compositing of one pixel for one blend kind and one selection mode, known at compile
// time: onto the opaque page, over what a group holds, and into a knockout group. The loops
// of the compositors (pixel_compositor.cpp, composite.cpp) are instances of these.
//
// Every formula keeps the operations, and their order, of the rules in composite.h and
// group_composite.h: results are the same floats whichever loop runs them.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "raster/blend_kind.h"
#include "raster/composite.h"
#include "raster/pixel_compositor.h"
#include "tunsel/blend.h"

namespace tunsel::composite_pixel {

// Result alphas at or below this leave the amounts as they were: dividing by them would only
// amplify rounding noise.
inline constexpr float kEpsilon = 1e-6f;

template <InkSelection::Mode kMode>
inline bool painted(const InkSelection& selection, std::size_t k) {
  if constexpr (kMode == InkSelection::Overprint) {
    return ink_list_contains(static_cast<std::uint16_t>(k), selection.inks);
  } else {
    return true;
  }
}

template <InkSelection::Mode kMode>
inline float amount(const InkSelection& selection, std::size_t k) {
  if constexpr (kMode == InkSelection::Every) {
    return selection.amount;
  } else {
    return selection.amounts[k];
  }
}

template <typename Blend>
inline constexpr bool kIsNormal = std::is_same_v<Blend, NormalBlend>;
template <typename Blend>
inline constexpr bool kIsProcess = std::is_same_v<Blend, ProcessBlend>;
template <typename Blend>
inline constexpr bool kIsFewInk = std::is_same_v<Blend, FewInkBlend>;

// The source term X(k) against a backdrop of alpha `ab`: a painted ink is its source amount,
// mixed with the blend of backdrop and source by the backdrop's alpha; an ink the source does
// not paint keeps the backdrop's premultiplied amount. Hue to Luminosity are blended once for
// the four process inks, in the constructor, from `backdrop(k)` for k < 4.
template <typename Blend, InkSelection::Mode kMode>
class SourceTerms {
 public:
  template <typename Backdrop>
  SourceTerms(const InkSelection& selection, BlendMode blend_mode, float ab,
              const Backdrop& backdrop)
      : selection_(selection), ab_(ab) {
    if constexpr (!kIsNormal<Blend>) blended_ = ab > 0.0f;
    if constexpr (kIsProcess<Blend>) {
      if (blended_) {
        std::array<float, 4> b, s;
        for (std::size_t k = 0; k < 4; ++k) {
          b[k] = backdrop(k);
          s[k] = painted<kMode>(selection, k) ? amount<kMode>(selection, k) : b[k];
        }
        process_ = blend_nonseparable(blend_mode, b, s);
      }
    }
  }

  // X(k) for ink k whose backdrop amount is `cb` (read before the ink is changed).
  float operator()(std::size_t k, float cb) const {
    if (!painted<kMode>(selection_, k)) return ab_ * cb;
    const float cs = amount<kMode>(selection_, k);
    if constexpr (kIsNormal<Blend>) {
      return cs;
    } else {
      if (!blended_) return cs;
      float b = cs;  // the few-ink kind, and spots under the process kind
      if constexpr (kIsProcess<Blend>) {
        if (k < 4) b = process_[k];
      } else if constexpr (!kIsFewInk<Blend>) {
        b = Blend::ink(cb, cs);
      }
      return (1.0f - ab_) * cs + ab_ * b;
    }
  }

 private:
  const InkSelection& selection_;
  float ab_;
  bool blended_ = false;
  std::array<float, 4> process_{};
};

// Onto the opaque page: every painted ink v becomes v + (X − v) × alpha. With Normal and the
// separable modes an overprinting selection walks its ink list, so an ink listed twice moves
// twice; Hue to Luminosity test each ink instead.
template <typename Blend, InkSelection::Mode kMode>
inline void onto_page(const CompositeView& t, std::size_t p, float alpha,
                      const InkSelection& selection) {
  float* planes = t.colour;
  const std::size_t plane = t.plane_size;
  if constexpr (kIsProcess<Blend>) {
    // An unpainted process ink lends its backdrop to the source four; spots move as Normal.
    std::array<float, 4> backdrop, source;
    for (std::size_t k = 0; k < 4; ++k) {
      backdrop[k] = planes[k * plane + p];
      source[k] = painted<kMode>(selection, k) ? amount<kMode>(selection, k) : backdrop[k];
    }
    const std::array<float, 4> blended = blend_nonseparable(t.blend_mode, backdrop, source);
    for (std::size_t k = 0; k < t.ink_count; ++k) {
      if (!painted<kMode>(selection, k)) continue;
      float& v = planes[k * plane + p];
      const float x = k < 4 ? blended[k] : amount<kMode>(selection, k);
      v = v + (x - v) * alpha;
    }
  } else {
    static_assert(!kIsFewInk<Blend>, "the page composites the few-ink kind as Normal");
    auto move = [&](std::size_t k, float source) {
      float& v = planes[k * plane + p];
      float x = source;
      if constexpr (!kIsNormal<Blend>) x = Blend::ink(v, source);
      v = v + (x - v) * alpha;
    };
    if constexpr (kMode == InkSelection::Overprint) {
      for (std::uint16_t k : selection.inks) {
        if (k < t.ink_count) move(k, selection.amounts[k]);
      }
    } else {
      for (std::size_t k = 0; k < t.ink_count; ++k) move(k, amount<kMode>(selection, k));
    }
  }
}

// Into a group that does not knock out: source over what the group holds so far. A source of
// alpha 0 changes nothing.
template <typename Blend, InkSelection::Mode kMode>
inline void over_group(const CompositeView& t, std::size_t p, float as,
                       const InkSelection& selection) {
  if (!(as > 0.0f)) return;
  const float ab = t.alpha[p];
  const float ar = as + ab - as * ab;
  if (ar > kEpsilon) {
    float* colour = t.colour;
    const std::size_t plane = t.plane_size;
    const SourceTerms<Blend, kMode> x(selection, t.blend_mode, ab,
                                      [&](std::size_t k) { return colour[k * plane + p]; });
    for (std::size_t k = 0; k < t.ink_count; ++k) {
      float& c = colour[k * plane + p];
      const float cb = c;
      c = (x(k, cb) * as + cb * (ar - as)) / ar;
    }
  }
  t.alpha[p] = ar;
}

// Into a knockout group: every element starts again from the group's initial backdrop,
// weighted by its shape against what the group holds; a source of alpha 0 still takes out
// earlier elements by its shape.
template <typename Blend, InkSelection::Mode kMode>
inline void into_knockout(const CompositeView& t, std::size_t p, float fs, float as,
                          const InkSelection& selection) {
  const BackdropPlanes& initial = t.backdrop;
  const float ab = initial.alpha_at(p);
  const float at = t.alpha[p];
  const float an = (1.0f - fs) * at + (fs - as) * ab + as;
  if (an > kEpsilon) {
    const SourceTerms<Blend, kMode> x(selection, t.blend_mode, ab,
                                      [&](std::size_t k) { return initial.amount(k, p); });
    for (std::size_t k = 0; k < t.ink_count; ++k) {
      float& c = t.colour[k * t.plane_size + p];
      const float cbk = initial.amount(k, p);
      c = (x(k, cbk) * as + cbk * (fs - as) * ab + c * (1.0f - fs) * at) / an;
    }
  }
  t.alpha[p] = an;
}

// The planes beside a group's colour and alpha, for a group that knocks out or not, with or
// without an own-alpha plane (non-isolated) and a shape plane (inside a knockout group).
template <bool kKnockout, bool kOwnAlpha, bool kShape>
inline void group_planes(const CompositeView& t, std::size_t p, float fs, float as) {
  if constexpr (kOwnAlpha) {
    if constexpr (kKnockout) {
      t.own_alpha[p] = as + (1.0f - fs) * t.own_alpha[p];
    } else if (as > 0.0f) {
      const float own = t.own_alpha[p];
      t.own_alpha[p] = as + own - as * own;
    }
  }
  if constexpr (kShape) t.shape[p] = fs + t.shape[p] - fs * t.shape[p];
}

}  // namespace tunsel::composite_pixel
