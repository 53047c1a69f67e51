#include "raster/group_composite.h"

#include <algorithm>
#include <array>

#include "tunsel/blend.h"

namespace tunsel {
namespace {

// Result alphas at or below this leave the amounts as they were: dividing by them would only
// amplify rounding noise.
constexpr float kEpsilon = 1e-6f;
constexpr float kByteScale = 1.0f / 255.0f;

// One pixel's source against a backdrop of alpha `ab` and amounts `cb` (k × plane + p in
// `cb`; null reads as no ink): what both kinds of source term below read.
class PixelSource {
 public:
  PixelSource(const InkSelection& selection, float ab, const float* cb, std::size_t plane,
              std::size_t p)
      : selection_(selection), ab_(ab), cb_(cb), plane_(plane), p_(p) {}

  float backdrop_amount(std::size_t k) const { return cb_ ? cb_[k * plane_ + p_] : 0.0f; }

 protected:
  const InkSelection& selection_;
  float ab_;

 private:
  const float* cb_;
  std::size_t plane_;
  std::size_t p_;
};

// The source term X(k): a painted ink is its source amount, mixed with the blend of backdrop
// and source by the backdrop's alpha; an ink the source does not paint keeps the backdrop's
// premultiplied amount. Hue, Saturation, Color and Luminosity are blended once for the four
// process inks, here in the constructor.
class SourceTerms : public PixelSource {
 public:
  SourceTerms(const InkSelection& selection, std::uint8_t mode, std::size_t ink_count, float ab,
              const float* cb, std::size_t plane, std::size_t p)
      : PixelSource(selection, ab, cb, plane, p), mode_(mode) {
    // Normal (and bytes past the sixteen modes) or a transparent backdrop: no blending.
    blended_ = ab > 0.0f && (is_separable_blend(mode) || is_non_separable_blend(mode));
    separable_ = is_separable_blend(mode);
    if (blended_ && is_non_separable_blend(mode) && ink_count >= 4) {
      std::array<float, 4> backdrop, source;
      for (std::size_t k = 0; k < 4; ++k) {
        backdrop[k] = backdrop_amount(k);
        source[k] = paints_ink(selection, k) ? source_amount(selection, k) : backdrop[k];
      }
      process_ = blend_nonseparable(mode, backdrop, source);
      non_separable_ = true;
    }
  }

  // X(k) for ink k whose backdrop amount is `cb` (read before the ink is changed).
  float operator()(std::size_t k, float cb) const {
    if (!paints_ink(selection_, k)) return ab_ * cb;
    const float cs = source_amount(selection_, k);
    if (!blended_) return cs;
    float b = cs;  // a non-separable mode on fewer than four inks, and spots under one
    if (non_separable_) {
      if (k < 4) b = process_[k];
    } else if (separable_) {
      b = 1.0f - blend_separable(mode_, 1.0f - cb, 1.0f - cs);
    }
    return (1.0f - ab_) * cs + ab_ * b;
  }

 private:
  std::uint8_t mode_;
  bool blended_ = false;
  bool separable_ = false;
  bool non_separable_ = false;
  std::array<float, 4> process_{};
};

// X(k) under Normal blending (the common case, kept free of the blend machinery): the source
// amount of a painted ink, the backdrop's premultiplied amount of any other.
class NormalTerms : public PixelSource {
 public:
  NormalTerms(const InkSelection& selection, std::uint8_t, std::size_t, float ab, const float* cb,
              std::size_t plane, std::size_t p)
      : PixelSource(selection, ab, cb, plane, p) {}

  float operator()(std::size_t k, float cb) const {
    switch (selection_.mode) {
      case InkSelection::Every: return selection_.amount;
      case InkSelection::Knockout: return selection_.amounts[k];
      case InkSelection::Overprint: break;
    }
    return paints_ink(selection_, k) ? selection_.amounts[k] : ab_ * cb;
  }
};

// Normal blending, or a byte past the sixteen modes (which blends as Normal).
bool blends_as_normal(std::uint8_t mode) {
  return !is_separable_blend(mode) && !is_non_separable_blend(mode);
}

// Into a knockout group T: every element starts again from T's initial backdrop (transparent
// for an isolated T, otherwise what lies below T), weighted by its shape against what T holds.
template <typename Terms>
void composite_knockout(const CompositeTarget& t, GroupBuffer& g, std::size_t p, float fs, float as,
                        const InkSelection& selection, std::uint8_t mode) {
  const GroupBackdrop initial = element_backdrop(t);
  const float ab = initial.alpha_at(p);
  const float* cb = initial.colour_data();
  const float at = g.alpha[p];
  const float an = (1.0f - fs) * at + (fs - as) * ab + as;
  if (t.ink_count != 0 && an > kEpsilon) {
    const Terms x(selection, mode, t.ink_count, ab, cb, t.plane_size, p);
    for (std::size_t k = 0; k < t.ink_count; ++k) {
      float& c = g.colour[k * t.plane_size + p];
      const float cbk = x.backdrop_amount(k);
      c = (x(k, cbk) * as + cbk * (fs - as) * ab + c * (1.0f - fs) * at) / an;
    }
  }
  g.alpha[p] = an;
  if (!g.own_alpha.empty()) g.own_alpha[p] = as + (1.0f - fs) * g.own_alpha[p];
}

// Into a group that does not knock out: source over what the group holds so far.
template <typename Terms>
void composite_over(const CompositeTarget& t, GroupBuffer& g, std::size_t p, float as,
                    const InkSelection& selection, std::uint8_t mode) {
  const float ab = g.alpha[p];
  const float ar = as + ab - as * ab;
  if (t.ink_count != 0 && ar > kEpsilon) {
    float* colour = g.colour.data();
    const Terms x(selection, mode, t.ink_count, ab, colour, t.plane_size, p);
    for (std::size_t k = 0; k < t.ink_count; ++k) {
      float& c = colour[k * t.plane_size + p];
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

// The covered pixels of a source, each handed to `pixel(p, shape, alpha)`.
template <typename Pixel>
void for_each_covered(const CoverageSource& s, Pixel&& pixel) {
  for (std::uint32_t y = s.rect.y0; y < s.rect.y1; ++y) {
    const std::size_t row = std::size_t{y} * s.side;
    for (std::uint32_t x = s.rect.x0; x < s.rect.x1; ++x) {
      const std::size_t p = row + x;
      if (s.coverage[p] == 0) continue;
      const float c = s.coverage[p] * kByteScale;
      const float a = s.soft_mask ? (s.soft_mask[p] * kByteScale) * (c * s.alpha) : c * s.alpha;
      pixel(p, s.alpha_is_shape ? a : c, a);
    }
  }
}

template <typename Terms>
void composite_coverage_into_group(const CompositeTarget& t, const CoverageSource& s,
                                   const InkSelection& selection, std::uint8_t mode) {
  GroupBuffer& g = t.groups.back();
  const bool with_shape = !g.shape.empty();
  auto shape_union = [&](std::size_t p, float fs) {
    if (with_shape) g.shape[p] = fs + g.shape[p] - fs * g.shape[p];
  };
  if (g.knockout) {
    for_each_covered(s, [&](std::size_t p, float fs, float as) {
      composite_knockout<Terms>(t, g, p, fs, as, selection, mode);
      shape_union(p, fs);
    });
  } else {
    for_each_covered(s, [&](std::size_t p, float fs, float as) {
      if (as > 0.0f) composite_over<Terms>(t, g, p, as, selection, mode);
      shape_union(p, fs);
    });
  }
}

}  // namespace

GroupBackdrop element_backdrop(const CompositeTarget& t) {
  const GroupBackdrop page{t.ink_planes, {}, 1.0f};
  if (t.groups.empty()) return page;
  const GroupBuffer& top = t.groups.back();
  if (!top.knockout) return {top.colour, top.alpha, 1.0f};
  if (top.isolated) return {{}, {}, 0.0f};
  if (t.groups.size() < 2) return page;
  const GroupBuffer& below = t.groups[t.groups.size() - 2];  // unchanged since `top` opened
  return {below.colour, below.alpha, 1.0f};
}

void composite_coverage(const CompositeTarget& t, const CoverageSource& s,
                        const InkSelection& selection, std::uint8_t blend_mode) {
  if (t.groups.empty()) {
    for_each_covered(s, [&](std::size_t p, float, float as) {
      if (as > 0.0f) {
        composite_onto_page(t.ink_planes, t.plane_size, t.ink_count, p, as, selection, blend_mode);
      }
    });
  } else if (blends_as_normal(blend_mode)) {
    composite_coverage_into_group<NormalTerms>(t, s, selection, blend_mode);
  } else {
    composite_coverage_into_group<SourceTerms>(t, s, selection, blend_mode);
  }
}

void composite_item(const CompositeTarget& t, std::size_t p, float shape, float alpha,
                    const InkSelection& selection, std::uint8_t blend_mode) {
  if (t.groups.empty()) {
    if (alpha > 0.0f) {
      composite_onto_page(t.ink_planes, t.plane_size, t.ink_count, p, alpha, selection, blend_mode);
    }
    return;
  }
  GroupBuffer& g = t.groups.back();
  const bool normal = blends_as_normal(blend_mode);
  if (g.knockout) {
    if (normal) {
      composite_knockout<NormalTerms>(t, g, p, shape, alpha, selection, blend_mode);
    } else {
      composite_knockout<SourceTerms>(t, g, p, shape, alpha, selection, blend_mode);
    }
  } else if (alpha > 0.0f) {
    if (normal) {
      composite_over<NormalTerms>(t, g, p, alpha, selection, blend_mode);
    } else {
      composite_over<SourceTerms>(t, g, p, alpha, selection, blend_mode);
    }
  }
  if (!g.shape.empty()) g.shape[p] = shape + g.shape[p] - shape * g.shape[p];
}

void composite_group(const CompositeTarget& t, const ClosedGroup& closed, std::size_t side,
                     std::span<float> amounts) {
  const GroupBuffer& g = *closed.buffer;
  const std::size_t plane = t.plane_size;
  const std::size_t inks = t.ink_count;
  InkSelection selection;
  selection.mode = InkSelection::Knockout;
  selection.amounts = amounts;
  GroupBuffer* parent = t.groups.empty() ? nullptr : &t.groups.back();
  // The backdrop the group started from, to be taken out of a non-isolated group's colour.
  const GroupBackdrop start = element_backdrop(t);

  for (std::uint32_t y = g.rect.y0; y < g.rect.y1; ++y) {
    for (std::uint32_t x = g.rect.x0; x < g.rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      const float m =
          closed.soft_mask ? (closed.soft_mask[p] * kByteScale) * closed.alpha : closed.alpha;
      const float ag = g.isolated ? g.alpha[p] : g.own_alpha[p];
      const float w = m * ag;
      float shape = 0.0f;
      if (parent) {
        shape = g.shape.empty() ? ag : g.shape[p];
        if (closed.alpha_is_shape) shape *= m;
        if (!(w > 0.0f) && !(shape > 0.0f && parent->knockout)) continue;
      } else if (!(ag > kEpsilon) || !(w > 0.0f)) {
        continue;
      }

      // The group's own colour: a non-isolated group has the backdrop it started from taken
      // out again (the page's alpha is 1 everywhere).
      if (!(ag > kEpsilon)) {
        std::fill(amounts.begin(), amounts.begin() + inks, 0.0f);
      } else if (g.isolated) {
        for (std::size_t k = 0; k < inks; ++k) amounts[k] = g.colour[k * plane + p];
      } else {
        const float* backdrop = start.colour_data();
        const float a0 = start.alpha_at(p);
        const float factor = a0 / ag - a0;  // 1 / αg − 1 over the opaque page
        for (std::size_t k = 0; k < inks; ++k) {
          const float cn = g.colour[k * plane + p];
          const float c0 = backdrop ? backdrop[k * plane + p] : 0.0f;
          amounts[k] = std::clamp(cn + (cn - c0) * factor, 0.0f, 1.0f);
        }
      }

      if (parent) {
        composite_item(t, p, shape, w, selection, closed.blend_mode);
      } else {
        composite_onto_page(t.ink_planes, plane, inks, p, w, selection, closed.blend_mode);
      }
    }
  }
}

}  // namespace tunsel
