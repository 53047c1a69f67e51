// The blend mode of a composite as a type, so that a compositing loop is chosen once per item
// and its pixels carry no test of the mode.
//
// A mode falls into one of four kinds: Normal (and any value past the sixteen modes), one of
// the eleven separable modes, Hue to Luminosity on a page with the four process
// inks, and Hue to Luminosity on a page of fewer inks. On the opaque page the last kind
// composites as Normal; inside a group it still mixes the source with itself by the backdrop's
// alpha (see SourceTerms in composite_pixel.h), which rounds differently from Normal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "raster/composite.h"
#include "tunsel/blend.h"

namespace tunsel {

struct NormalBlend {};

// Multiply to Exclusion, on complemented amounts.
template <BlendMode kMode>
struct SeparableBlend {
  // B(cb, cs) on ink amounts; the mode's case of blend_separable inlined here whole, so the
  // loops carry no switch on the mode.
  [[gnu::flatten]] static float ink(float cb, float cs) {
    return 1.0f - blend_separable(kMode, 1.0f - cb, 1.0f - cs);
  }
};

// Hue, Saturation, Color and Luminosity on the four process inks together.
struct ProcessBlend {};

// Hue, Saturation, Color and Luminosity on a page of fewer than four inks.
struct FewInkBlend {};

// Every kind in table order: Normal at 0, the separable modes at their own value, then the
// process kind and the few-ink kind.
using BlendKinds =
    std::tuple<NormalBlend, SeparableBlend<BlendMode::Multiply>, SeparableBlend<BlendMode::Screen>,
               SeparableBlend<BlendMode::Overlay>, SeparableBlend<BlendMode::Darken>,
               SeparableBlend<BlendMode::Lighten>, SeparableBlend<BlendMode::ColorDodge>,
               SeparableBlend<BlendMode::ColorBurn>, SeparableBlend<BlendMode::HardLight>,
               SeparableBlend<BlendMode::SoftLight>, SeparableBlend<BlendMode::Difference>,
               SeparableBlend<BlendMode::Exclusion>, ProcessBlend, FewInkBlend>;
inline constexpr std::size_t kProcessBlendIndex = 12;
inline constexpr std::size_t kFewInkBlendIndex = 13;
// The page never needs the few-ink kind: its tables stop before it.
inline constexpr std::size_t kPageBlendKinds = kFewInkBlendIndex;
inline constexpr std::size_t kGroupBlendKinds = std::tuple_size_v<BlendKinds>;

// The table index of `mode` on a page of `ink_count` inks, onto the opaque page or into a
// group.
inline std::size_t blend_kind_index(BlendMode mode, std::size_t ink_count, bool onto_page) {
  if (is_separable_blend(mode)) return std::to_underlying(mode);
  if (!is_non_separable_blend(mode)) return 0;
  if (ink_count >= 4) return kProcessBlendIndex;
  return onto_page ? 0 : kFewInkBlendIndex;
}

inline constexpr std::size_t kSelectionModes = 3;  // Knockout, Overprint, Every

// A table of Entry<Blend, Mode>::call for the first `kinds` blend kinds (rows) and every
// selection mode (columns, by the mode's value).
template <template <typename, InkSelection::Mode> class Entry, std::size_t... kIndex>
constexpr auto blend_selection_table(std::index_sequence<kIndex...>) {
  using Fn = decltype(&Entry<NormalBlend, InkSelection::Knockout>::call);
  return std::array<std::array<Fn, kSelectionModes>, sizeof...(kIndex)>{
      {{&Entry<std::tuple_element_t<kIndex, BlendKinds>, InkSelection::Knockout>::call,
        &Entry<std::tuple_element_t<kIndex, BlendKinds>, InkSelection::Overprint>::call,
        &Entry<std::tuple_element_t<kIndex, BlendKinds>, InkSelection::Every>::call}...}};
}

template <template <typename, InkSelection::Mode> class Entry, std::size_t kKinds>
constexpr auto blend_selection_table() {
  return blend_selection_table<Entry>(std::make_index_sequence<kKinds>{});
}

// Calls f.template operator()<b0, b1, ...>() with the runtime flags as template arguments.
template <bool... kDone, typename F>
decltype(auto) with_flags(F&& f) {
  return f.template operator()<kDone...>();
}
template <bool... kDone, typename F, typename... Rest>
decltype(auto) with_flags(F&& f, bool first, Rest... rest) {
  if (first) return with_flags<kDone..., true>(std::forward<F>(f), rest...);
  return with_flags<kDone..., false>(std::forward<F>(f), rest...);
}

}  // namespace tunsel
