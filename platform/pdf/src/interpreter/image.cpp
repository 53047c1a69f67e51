// Image drawing of the interpreter: image XObjects (Do) and inline images (BI ... EI).
#include <utility>

#include <mupdf/fitz.h>

#include "optional_content.h"
#include "platform/pdf/interpreter.h"

namespace tunsel::platform::pdf {
namespace {

// A key looked up by its abbreviated name first, then by its full name.
Object entry(const Object& dict, std::string_view short_key, std::string_view long_key) {
  Object v = dict.get(short_key);
  return v.is_null() ? dict.get(long_key) : v;
}

}  // namespace

void Interpreter::draw_image(const void* image, const Object& xobject,
                             std::string_view inline_space) {
  if (hidden() || image == nullptr) return;
  const fz_image* img = static_cast<const fz_image*>(image);
  if (img->w <= 0 || img->h <= 0) return;
  Object dict = xobject.resolve();
  if (dict.is_dict() && !dict.get("OC").is_null() && optional_content_->hides(dict.get("OC")))
    return;
  ++drawing_calls_;

  DrawImage draw;
  draw.image = image;
  draw.width = static_cast<std::uint32_t>(img->w);
  draw.height = static_cast<std::uint32_t>(img->h);
  draw.stencil = img->imagemask != 0;
  draw.interpolate = img->interpolate != 0;
  if (dict.is_dict()) {
    if (auto im = entry(dict, "IM", "ImageMask").as_bool()) draw.stencil = *im;
    if (auto interp = entry(dict, "I", "Interpolate").as_bool()) draw.interpolate = *interp;
    if (xobject.id() && !dict.get("Subtype").is_null()) draw.source = xobject.id();
    draw.has_own_soft_mask = !dict.get("SMask").is_null() || !dict.get("SMaskInData").is_null();
    draw.has_mask = !dict.get("Mask").is_null();
    if (auto found = jpx_intact_rows_.find(dict.identity()); found != jpx_intact_rows_.end())
      draw.intact_rows = found->second;
    Object space = entry(dict, "CS", "ColorSpace");
    if (auto name = space.as_name()) {
      draw.space = lookup_color_space(*name);
      draw.has_space = true;
    } else if (space.is_array()) {
      draw.space.device = ColorSpaceRef::Device::None;
      draw.space.object = space.resolve();
      draw.has_space = true;
    }
  } else if (!inline_space.empty()) {
    draw.space = lookup_color_space(inline_space);
    draw.has_space = true;
  }
  // An inline image has no dictionary to look in: its colour-key Mask is the reader's.
  if (!dict.is_dict() && (img->use_colorkey || img->mask != nullptr)) draw.has_mask = true;
  if (!draw.has_space && !draw.stencil && img->colorspace != nullptr) {
    // A space the reader resolved itself (an inline array, a JPEG 2000 image's own space).
    fz_colorspace* cs = img->colorspace;
    const int type = cs->type;
    if (type == FZ_COLORSPACE_GRAY) draw.space.device = ColorSpaceRef::Device::Gray;
    if (type == FZ_COLORSPACE_RGB) draw.space.device = ColorSpaceRef::Device::Rgb;
    if (type == FZ_COLORSPACE_CMYK) draw.space.device = ColorSpaceRef::Device::Cmyk;
    draw.has_space =
        type == FZ_COLORSPACE_GRAY || type == FZ_COLORSPACE_RGB || type == FZ_COLORSPACE_CMYK;
  }

  // Image space onto the unit square, first row at the top.
  save();
  GraphicsState& gs = mutable_state();
  const double w = img->w, h = img->h;
  gs.ctm = compose(Affine{1 / w, 0, 0, -1 / h, 0, 1}, gs.ctm);
  draw.transform = gs.ctm;
  // The image's own masks replace the soft mask of the graphics state.
  if (draw.has_own_soft_mask || draw.has_mask) gs.soft_mask = nullptr;
  GroupParams params;
  params.opacity = gs.fill_alpha;
  params.soft_mask = gs.soft_mask;
  params.blend_mode = gs.blend_mode;
  params.alpha_is_shape = gs.alpha_is_shape;
  const bool frame = traits_.form_groups;
  if (frame) device_.begin_group(params);
  draw.fill = paint_record(false);
  draw.fill.soft_mask = nullptr;
  draw.fill.blend_mode = BlendMode::Normal;
  if (frame) draw.fill.alpha = 1;
  const bool outer = std::exchange(drawing_image_, true);
  device_.draw_image(draw);
  drawing_image_ = outer;
  if (frame) {
    device_.close_text_knockout_frames();
    device_.end_group();
  }
  restore();
}

}  // namespace tunsel::platform::pdf
