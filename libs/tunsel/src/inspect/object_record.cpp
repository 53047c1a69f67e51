/*
 * Builds the inspector's record of one display item at a probe point. object_record is the entry:
 * it takes the kind from item_kind, the box from item_box, the inks from item_inks and the image
 * facts from image_facts, then adds overprint, opacity, blending and group details. The parts are
 * computed independently from the same item, and the outliner is passed through to the box step.
 */
#include "inspect/object_record.h"

#include <cmath>

namespace tunsel::inspect {
namespace {

// Paint without an ink vector is not called white, and neither is an every-colorant ink, whatever
// its amount. An ink vector with no pairs does count as carrying no ink.
bool carries_no_ink(const ItemPaint& paint) {
  const InkVector* inks = paint.inks();
  if (inks == nullptr || inks->is_every_colorant()) return false;
  for (const InkPair& pair : inks->pairs()) {
    if (pair.amount > 0) return false;
  }
  return true;
}

bool white(const ItemPaint& paint) {
  if (const StencilPaint* stencil = paint.stencil()) return carries_no_ink(stencil->paint);
  return carries_no_ink(paint);
}

double sample_ppi(double dx, double dy) {
  const double step = std::sqrt(dx * dx + dy * dy);
  return step > 0 ? 72.0 / step : 0.0;
}

std::optional<InspectImage> image_facts(const DisplayItem& item) {
  const auto* shape = std::get_if<ImageRectShape>(&item.shape);
  if (shape == nullptr) return std::nullopt;
  InspectImage out;
  out.ppi_x = sample_ppi(shape->transform.a, shape->transform.b);
  out.ppi_y = sample_ppi(shape->transform.c, shape->transform.d);
  if (const ImagePaint* image = item.paint.image()) {
    out.width = image->width;
    out.height = image->height;
    out.object = image->source;
    // An image's own soft mask takes precedence, so an image with both forms of alpha is reported
    // as SoftMask.
    if (image->has_own_soft_mask) {
      out.alpha = ImageAlphaKind::SoftMask;
    } else if (image->alpha) {
      out.alpha = ImageAlphaKind::Mask;
    }
  } else if (const StencilPaint* stencil = item.paint.stencil(); stencil && stencil->mask) {
    out.width = stencil->mask->width;
    out.height = stencil->mask->height;
  } else {
    out.width = shape->width;
    out.height = shape->height;
  }
  return out;
}

}  // namespace

ObjectKind item_kind(const DisplayItem& item) {
  // The paint decides before the shape does: a stroke filled with a shading is a Shading, and only
  // flat ink is split into stroke, glyph and fill.
  switch (item.paint.kind()) {
    case PaintKind::InkColor:
    case PaintKind::AllColorants:
      if (std::holds_alternative<StrokeShape>(item.shape)) return ObjectKind::Stroke;
      if (const auto* fill = std::get_if<FillShape>(&item.shape); fill && fill->glyph) {
        return ObjectKind::Glyph;
      }
      return ObjectKind::Fill;
    case PaintKind::Image: return ObjectKind::Image;
    case PaintKind::Stencil: return ObjectKind::ImageMask;
    case PaintKind::Shading: return ObjectKind::Shading;
    case PaintKind::Tiling: return ObjectKind::Pattern;
    case PaintKind::Group: return ObjectKind::Group;
  }
  return ObjectKind::Fill;
}

InspectObject object_record(const DisplayItem& item, const RecordedPage& page, double x, double y,
                            std::uint64_t depth, StrokeOutliner& outliner) {
  InspectObject out;
  out.kind = item_kind(item);
  out.depth = depth;
  out.bbox = item_box(item, page.display_list.clips, page.width_pt, page.height_pt, outliner);
  out.inks = item_inks(item, x, y, page.colorants.size());
  const bool group = out.kind == ObjectKind::Group;
  out.overprint = !item.knockout && !group;
  out.white_overprint = !item.knockout && white(item.paint);
  out.opacity = item.opacity;
  out.blend_mode = item.blend_mode;
  if (item.soft_mask) out.soft_mask = item.soft_mask->kind;
  if (const auto* stroke = std::get_if<StrokeShape>(&item.shape)) {
    const Affine& m = stroke->transform;
    // The square root of the determinant is the mean scale of the transform. With a 2 and d 8 it
    // is 4, so a width of 0.5 becomes 2 pt on the page.
    out.stroke_width = stroke->stroke.width * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
  }
  out.image = image_facts(item);
  if (const GroupPaint* paint = item.paint.group()) {
    out.group = InspectGroup{paint->isolated, paint->knockout};
  }
  return out;
}

}  // namespace tunsel::inspect
