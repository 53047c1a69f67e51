/*
 * Composites one pixel onto the page by picking an instance of the pixel loop from a compile-time
 * table, by blend kind and selection mode.
 */
#include "raster/composite.h"

#include "raster/blend_kind.h"
#include "raster/composite_pixel.h"

namespace tunsel {
namespace {

template <typename Blend, InkSelection::Mode kMode>
struct OntoPage {
  static void call(const CompositeView& t, std::size_t p, float alpha,
                   const InkSelection& selection) {
    composite_pixel::onto_page<Blend, kMode>(t, p, alpha, selection);
  }
};

constexpr auto kOntoPage = blend_selection_table<OntoPage, kPageBlendKinds>();

}  // namespace

void composite_onto_page(std::span<float> planes, std::size_t plane_size, std::size_t ink_count,
                         std::size_t p, float alpha, const InkSelection& selection,
                         BlendMode blend_mode) {
  // onto_page reads just these four fields, so the group planes need no values here.
  CompositeView page;
  page.colour = planes.data();
  page.plane_size = plane_size;
  page.ink_count = ink_count;
  page.blend_mode = blend_mode;
  // `true` sends Hue to Luminosity with fewer than four inks to row 0; the table has no few-ink
  // row.
  kOntoPage[blend_kind_index(blend_mode, ink_count, true)][selection.mode](page, p, alpha,
                                                                           selection);
}

}  // namespace tunsel
