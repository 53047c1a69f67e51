#include "raster/composite.h"

#include <algorithm>
#include <array>

#include "tunsel/blend.h"

namespace tunsel {

bool ink_list_contains(std::uint16_t ink, std::span<const std::uint16_t> list) {
  return std::find(list.begin(), list.end(), ink) != list.end();
}

void composite_onto_page(std::span<float> planes, std::size_t plane_size, std::size_t ink_count,
                         std::size_t p, float alpha, const InkSelection& selection,
                         std::uint8_t blend_mode) {
  if (is_non_separable_blend(blend_mode) && ink_count >= 4) {
    // Hue, Saturation, Color and Luminosity act on the four process inks together; an
    // unpainted process ink lends its backdrop to the source four. Spots move as Normal.
    auto painted = [&](std::size_t k) { return paints_ink(selection, k); };
    std::array<float, 4> backdrop, source;
    for (std::size_t k = 0; k < 4; ++k) {
      backdrop[k] = planes[k * plane_size + p];
      source[k] = painted(k) ? source_amount(selection, k) : backdrop[k];
    }
    const std::array<float, 4> blended = blend_nonseparable(blend_mode, backdrop, source);
    for (std::size_t k = 0; k < ink_count; ++k) {
      if (!painted(k)) continue;
      float& v = planes[k * plane_size + p];
      const float x = k < 4 ? blended[k] : source_amount(selection, k);
      v = v + (x - v) * alpha;
    }
    return;
  }

  // Normal and the separable modes, on complemented amounts; a non-separable mode on a page
  // of fewer than four inks is Normal.
  const bool separable = is_separable_blend(blend_mode);
  auto move = [&](std::size_t k, float source) {
    float& v = planes[k * plane_size + p];
    const float x =
        separable ? 1.0f - blend_separable(blend_mode, 1.0f - v, 1.0f - source) : source;
    v = v + (x - v) * alpha;
  };
  switch (selection.mode) {
    case InkSelection::Every:
      for (std::size_t k = 0; k < ink_count; ++k) move(k, selection.amount);
      break;
    case InkSelection::Knockout:
      for (std::size_t k = 0; k < ink_count; ++k) move(k, selection.amounts[k]);
      break;
    case InkSelection::Overprint:
      // Entry by entry: an ink listed twice moves twice.
      for (std::uint16_t k : selection.inks) {
        if (k < ink_count) move(k, selection.amounts[k]);
      }
      break;
  }
}

}  // namespace tunsel
