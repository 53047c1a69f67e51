// What painting does to the ink amounts of one pixel.
//
// Overprint is the set of inks a source paints: a selection names every ink (knockout: inks
// the colour does not name go to 0), only the inks of its list (overprint: the others keep the
// backdrop), or every ink at one amount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tunsel/blend.h"

namespace tunsel {

struct InkSelection {
  enum Mode : std::uint32_t { Knockout = 0, Overprint = 1, Every = 2 };
  Mode mode = Knockout;
  float amount = 0;                     // Every: the one amount
  std::span<const float> amounts;       // Knockout, Overprint: per colorant index
  std::span<const std::uint16_t> inks;  // Overprint: the inks painted, in the paint's order
};

// True when `ink` occurs in `list`.
inline bool ink_list_contains(std::uint16_t ink, std::span<const std::uint16_t> list) {
  for (std::uint16_t entry : list) {
    if (entry == ink) return true;
  }
  return false;
}

// The source amount of ink k: the one amount (Every) or per-ink amount k.
inline float source_amount(const InkSelection& selection, std::size_t k) {
  return selection.mode == InkSelection::Every ? selection.amount : selection.amounts[k];
}

// True when the selection paints ink k (every ink, unless it overprints and does not list k).
inline bool paints_ink(const InkSelection& selection, std::size_t k) {
  return selection.mode != InkSelection::Overprint ||
         ink_list_contains(static_cast<std::uint16_t>(k), selection.inks);
}

// Multiply to Exclusion: blended per ink on complemented amounts.
inline bool is_separable_blend(BlendMode mode) {
  return mode >= BlendMode::Multiply && mode <= BlendMode::Exclusion;
}
// Hue, Saturation, Color and Luminosity: the four process inks blended together.
inline bool is_non_separable_blend(BlendMode mode) {
  return mode >= BlendMode::Hue && mode <= BlendMode::Luminosity;
}

// Paints a source of alpha `alpha` onto the opaque ink planes at pixel `p`: every painted ink
// v becomes v + (X − v) × alpha, X the blend of v and the source amount (the source itself for
// Normal; separable modes on complemented amounts; Hue, Saturation, Color and Luminosity on
// the four process inks together when the page has them). Inks a selection does not paint are
// untouched; with Normal and separable modes an ink listed twice moves twice.
void composite_onto_page(std::span<float> planes, std::size_t plane_size, std::size_t ink_count,
                         std::size_t p, float alpha, const InkSelection& selection,
                         BlendMode blend_mode);

}  // namespace tunsel
