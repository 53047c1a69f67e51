#include "raster/composite.h"

#include <algorithm>

namespace tunsel {

bool ink_list_contains(std::uint16_t ink, std::span<const std::uint16_t> list) {
  return std::find(list.begin(), list.end(), ink) != list.end();
}

void composite_onto_page(std::span<float> planes, std::size_t plane_size, std::size_t ink_count,
                         std::size_t p, float alpha, const InkSelection& selection,
                         std::uint8_t blend_mode) {
  // Blend modes other than Normal join here with the transparency compositing; until then
  // every source replaces its backdrop by its alpha.
  (void)blend_mode;
  auto move = [&](std::size_t k, float source) {
    float& v = planes[k * plane_size + p];
    v = v + (source - v) * alpha;
  };
  switch (selection.mode) {
    case InkSelection::Every:
      for (std::size_t k = 0; k < ink_count; ++k) move(k, selection.amount);
      break;
    case InkSelection::Knockout:
      for (std::size_t k = 0; k < ink_count; ++k) move(k, selection.amounts[k]);
      break;
    case InkSelection::Overprint:
      for (std::uint16_t k : selection.inks) {
        if (k < ink_count) move(k, selection.amounts[k]);
      }
      break;
  }
}

}  // namespace tunsel
