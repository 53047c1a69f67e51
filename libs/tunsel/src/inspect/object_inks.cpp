/*
 * Answers which inks a display item lays down at one page point, as colorant indices with amounts.
 * item_inks looks at the paint: flat colours and stencil colours are copied through add_colour, an
 * image is sampled at the pixel under the point, and a shading is evaluated there. Any other paint
 * gives an empty list. Both helpers append to the caller's list and drop colorants at or beyond
 * the page's colorant count, so an index in the result fits the page's table.
 */
#include <algorithm>
#include <cmath>

#include "inspect/object_record.h"
#include "tunsel/shading_eval.h"
#include "tunsel/shading_paint.h"

namespace tunsel::inspect {
namespace {

// An every-colorant ink holds one amount and no pairs, so it is spread over the page's colorants
// first. For other inks a pair that names a colorant outside the page is skipped.
void add_colour(const InkVector& inks, std::size_t colorant_count, std::vector<InspectInk>& out) {
  if (inks.is_every_colorant()) {
    for (std::size_t i = 0; i < colorant_count; ++i) {
      out.push_back({static_cast<ColorantIndex>(i), inks.every_amount()});
    }
    return;
  }
  for (const InkPair& pair : inks.pairs()) {
    if (pair.colorant < colorant_count) out.push_back({pair.colorant, pair.amount});
  }
}

// The sample of an image grid under page point p: p mapped back into image space, rounded
// down and clamped to the grid; none when the transform cannot be inverted.
std::optional<std::size_t> sample_index(const ImageRectShape& shape, Point p) {
  if (shape.width == 0 || shape.height == 0) return std::nullopt;
  // Take a transform of a 2, d 2, e 100, f 200 and the point (107, 203). The determinant is 4, u
  // is 3.5 and v is 1.5, so the sample is column 3 of row 1, index 13 in a grid 10 wide.
  const Affine& m = shape.transform;
  const double det = m.a * m.d - m.b * m.c;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double dx = p.x - m.e;
  const double dy = p.y - m.f;
  const double u = (m.d * dx - m.c * dy) / det;
  const double v = (m.a * dy - m.b * dx) / det;
  if (!std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
  const double col = std::clamp(std::floor(u), 0.0, double(shape.width - 1));
  const double row = std::clamp(std::floor(v), 0.0, double(shape.height - 1));
  return static_cast<std::size_t>(row) * shape.width + static_cast<std::size_t>(col);
}

// Each of the image's inks at its sample value / 255; an every-colorant image gives its one
// value to every colorant of the page.
void add_image_sample(const ImagePaint& image, const ImageRectShape& shape, Point p,
                      std::size_t colorant_count, std::vector<InspectInk>& out) {
  const auto index = sample_index(shape, p);
  if (!index) return;
  const std::size_t per_pixel = image.inks.set.bytes_per_pixel();
  if (per_pixel == 0) return;
  const std::size_t at = *index * per_pixel;
  // The byte range is checked against the buffer because the index comes from the shape's size,
  // not from the length of the image data.
  if (at + per_pixel > image.inks.bytes.size()) return;
  const std::uint8_t* sample = image.inks.bytes.data() + at;
  if (image.inks.set.is_every()) {
    for (std::size_t i = 0; i < colorant_count; ++i) {
      out.push_back({static_cast<ColorantIndex>(i), sample[0] / 255.0f});
    }
    return;
  }
  const auto indices = image.inks.set.indices();
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (indices[k] < colorant_count) out.push_back({indices[k], sample[k] / 255.0f});
  }
}

}  // namespace

std::vector<InspectInk> item_inks(const DisplayItem& item, double x, double y,
                                  std::size_t colorant_count) {
  std::vector<InspectInk> out;
  const ItemPaint& paint = item.paint;
  if (const InkVector* inks = paint.inks()) {
    add_colour(*inks, colorant_count, out);
  } else if (const ImagePaint* image = paint.image()) {
    if (const auto* shape = std::get_if<ImageRectShape>(&item.shape)) {
      add_image_sample(*image, *shape, Point{x, y}, colorant_count, out);
    }
  } else if (const StencilPaint* stencil = paint.stencil()) {
    // The stencil's mask is not consulted here, so the colour is listed even where the mask leaves
    // the point unpainted.
    if (const InkVector* inks = stencil->paint.inks()) add_colour(*inks, colorant_count, out);
  } else if (const ShadingPaint* shading = paint.shading()) {
    if (auto inks = shading_inks_at(*shading, x, y)) add_colour(*inks, colorant_count, out);
  }
  return out;
}

}  // namespace tunsel::inspect
