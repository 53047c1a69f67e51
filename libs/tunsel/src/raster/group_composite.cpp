#include "raster/group_composite.h"

#include <algorithm>

#include "raster/blend_kind.h"

namespace tunsel {
namespace {

// Group alphas at or below this give no colour of their own: dividing by them would only
// amplify rounding noise.
constexpr float kEpsilon = 1e-6f;
constexpr float kByteScale = 1.0f / 255.0f;

CompositeView composite_view(const CompositeTarget& t) {
  CompositeView view;
  view.plane_size = t.plane_size;
  view.ink_count = t.ink_count;
  if (t.groups.empty()) {
    view.colour = t.ink_planes.data();
    return view;
  }
  GroupBuffer& g = t.groups.back();
  view.group = true;
  view.knockout = g.knockout;
  view.colour = g.colour.data();
  view.alpha = g.alpha.data();
  if (!g.own_alpha.empty()) view.own_alpha = g.own_alpha.data();
  if (!g.shape.empty()) view.shape = g.shape.data();
  if (g.knockout) view.backdrop = backdrop_planes(element_backdrop(t), t.plane_size);
  return view;
}

// The covered pixels of a source, with shape c/255 (or its alpha when alpha is shape) and
// alpha (soft/255) × (c/255 × alpha), gathered into runs for the compositor.
template <bool kSoftMask, bool kAlphaIsShape>
void composite_covered(const CoverageSource& s, const PixelCompositor& composite,
                       const InkSelection& selection) {
  PixelRun run;
  for (std::uint32_t y = s.rect.y0; y < s.rect.y1; ++y) {
    const std::size_t row = std::size_t{y} * s.side;
    for (std::uint32_t x = s.rect.x0; x < s.rect.x1; ++x) {
      const std::size_t p = row + x;
      if (s.coverage[p] == 0) continue;
      const float c = s.coverage[p] * kByteScale;
      float a;
      if constexpr (kSoftMask) {
        a = (s.soft_mask[p] * kByteScale) * (c * s.alpha);
      } else {
        a = c * s.alpha;
      }
      run.add(p, kAlphaIsShape ? a : c, a);
      if (run.full()) {
        composite.composite_run(run, selection);
        run.count = 0;
      }
    }
  }
  if (run.count != 0) composite.composite_run(run, selection);
}

enum class Into { Page, Group, KnockoutGroup };

// The closed group over its rectangle into the new target, for one kind of target, an
// isolated group or not, with a soft mask or not, alpha-is-shape or not, and a shape plane in
// the group (inside a knockout target) or not. `start` is the backdrop the group started
// from, read for a non-isolated group only.
template <Into kInto, bool kIsolated, bool kSoftMask, bool kAlphaIsShape, bool kShape>
void composite_group_rows(const CompositeTarget& t, const ClosedGroup& closed, std::size_t side,
                          const BackdropPlanes& start, const PixelCompositor& composite,
                          std::span<float> amounts) {
  const GroupBuffer& g = *closed.buffer;
  const std::size_t plane = t.plane_size;
  const std::size_t inks = t.ink_count;
  InkSelection selection;
  selection.mode = InkSelection::Knockout;
  selection.amounts = amounts;

  for (std::uint32_t y = g.rect.y0; y < g.rect.y1; ++y) {
    for (std::uint32_t x = g.rect.x0; x < g.rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      float m;
      if constexpr (kSoftMask) {
        m = (closed.soft_mask[p] * kByteScale) * closed.alpha;
      } else {
        m = closed.alpha;
      }
      const float ag = kIsolated ? g.alpha[p] : g.own_alpha[p];
      const float w = m * ag;
      float shape = 0.0f;
      if constexpr (kInto == Into::Page) {
        if (!(ag > kEpsilon) || !(w > 0.0f)) continue;
      } else {
        shape = kShape ? g.shape[p] : ag;
        if constexpr (kAlphaIsShape) shape *= m;
        if constexpr (kInto == Into::KnockoutGroup) {
          if (!(w > 0.0f) && !(shape > 0.0f)) continue;
        } else if (!(w > 0.0f)) {
          continue;
        }
      }

      // The group's own colour: a non-isolated group has the backdrop it started from taken
      // out again (the page's alpha is 1 everywhere).
      if (!(ag > kEpsilon)) {
        std::fill(amounts.begin(), amounts.begin() + inks, 0.0f);
      } else if constexpr (kIsolated) {
        for (std::size_t k = 0; k < inks; ++k) amounts[k] = g.colour[k * plane + p];
      } else {
        const float a0 = start.alpha_at(p);
        const float factor = a0 / ag - a0;  // 1 / αg − 1 over the opaque page
        for (std::size_t k = 0; k < inks; ++k) {
          const float cn = g.colour[k * plane + p];
          const float c0 = start.amount(k, p);
          amounts[k] = std::clamp(cn + (cn - c0) * factor, 0.0f, 1.0f);
        }
      }
      composite(p, shape, w, selection);
    }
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

PixelCompositor pick_pixel_compositor(const CompositeTarget& t, InkSelection::Mode mode,
                                      BlendMode blend_mode) {
  return compositor_for(composite_view(t), mode, blend_mode);
}

void composite_item(const CompositeTarget& t, std::size_t p, float shape, float alpha,
                    const InkSelection& selection, BlendMode blend_mode) {
  pick_pixel_compositor(t, selection.mode, blend_mode)(p, shape, alpha, selection);
}

void composite_coverage(const CompositeTarget& t, const CoverageSource& s,
                        const InkSelection& selection, BlendMode blend_mode) {
  const PixelCompositor composite = pick_pixel_compositor(t, selection.mode, blend_mode);
  with_flags(
      [&]<bool kSoftMask, bool kAlphaIsShape>() {
        composite_covered<kSoftMask, kAlphaIsShape>(s, composite, selection);
      },
      s.soft_mask != nullptr, s.alpha_is_shape);
}

void composite_group(const CompositeTarget& t, const ClosedGroup& closed, std::size_t side,
                     std::span<float> amounts) {
  const GroupBuffer& g = *closed.buffer;
  const PixelCompositor composite =
      pick_pixel_compositor(t, InkSelection::Knockout, closed.blend_mode);
  // The backdrop the group started from, to be taken out of a non-isolated group's colour.
  const BackdropPlanes start =
      g.isolated ? BackdropPlanes{} : backdrop_planes(element_backdrop(t), t.plane_size);
  const bool soft = closed.soft_mask != nullptr;
  if (t.groups.empty()) {
    with_flags(
        [&]<bool kIsolated, bool kSoftMask>() {
          composite_group_rows<Into::Page, kIsolated, kSoftMask, false, false>(
              t, closed, side, start, composite, amounts);
        },
        g.isolated, soft);
    return;
  }
  with_flags(
      [&]<bool kKnockout, bool kIsolated, bool kSoftMask, bool kAlphaIsShape, bool kShape>() {
        constexpr Into kInto = kKnockout ? Into::KnockoutGroup : Into::Group;
        composite_group_rows<kInto, kIsolated, kSoftMask, kAlphaIsShape, kShape>(
            t, closed, side, start, composite, amounts);
      },
      t.groups.back().knockout, g.isolated, soft, closed.alpha_is_shape, !g.shape.empty());
}

}  // namespace tunsel
