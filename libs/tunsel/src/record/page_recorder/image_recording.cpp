// Images and stencil masks as display items: samples decoded once at recording and turned
// into ink samples, stencils kept as coverage bytes with their converted fill paint.
#include <algorithm>

#include "page_recorder.h"
#include "platform/pdf/image.h"
#include "record/paint_conversion.h"
#include "record/soft_mask_recording.h"
#include "tunsel/ink/image_inks.h"
#include "tunsel/limits.h"

namespace tunsel::record {
namespace {

// The image matrix for a decoded grid: the state's transform with its first column scaled by
// sx and its second by sy, so any decoded size covers the image's unit square.
Affine image_matrix(const Affine& m, float sx, float sy) {
  return Affine{m.a * sx, m.b * sx, m.c * sy, m.d * sy, m.e, m.f};
}

std::optional<platform::pdf::DecodedImage> decode_under_budget(
    RecordingContext& context, const platform::pdf::DrawImage& image,
    platform::pdf::ImageDecodeRequest request) {
  request.sample_ceiling = std::min(limits::kMaxImageBytes, context.image_bytes_left);
  bool undecodable = false;
  auto decoded = platform::pdf::decode_image_samples(image, request, &undecodable);
  // An image none of whose rows decode is left out; one cut short keeps the rows that did.
  if (undecodable || (decoded && !decoded->complete)) {
    context.warnings.insert(RecordWarning::ImageUndecodable);
  }
  if (decoded)
    context.image_bytes_left -=
        std::min(context.image_bytes_left, platform::pdf::decoded_bytes(*decoded));
  return decoded;
}

}  // namespace

void PageRecorder::draw_image(const platform::pdf::DrawImage& image) {
  // The group frame the interpreter opened carries the graphics state's soft mask, blend mode
  // and fill alpha; the state handed over here normally has none of them.
  adopt_paint_state(image.fill);
  const bool overprint = image.fill.overprint;

  if (image.stencil) {
    auto converted = convert_paint(context_, luminosity_, image.fill, depth_);
    if (!converted) return;
    auto decoded = decode_under_budget(context_, image, {});
    if (!decoded) return;
    auto mask = std::make_shared<StencilMask>();
    mask->bytes = std::move(decoded->samples.bytes);
    mask->width = decoded->samples.width;
    mask->height = decoded->samples.height;
    auto paint = std::make_shared<StencilPaint>();
    paint->mask = std::move(mask);
    paint->paint = std::move(converted->paint);
    ImageRectShape shape{image_matrix(image.transform, decoded->samples.sx, decoded->samples.sy),
                         decoded->samples.width, decoded->samples.height};
    push_display_item(std::move(shape), ItemPaint(std::shared_ptr<const StencilPaint>(paint)), 1.0f,
                      overprint, converted->family);
    return;
  }

  if (!image.has_space) return;
  const ResolvedSpace& resolved = context_.resolve(image.space, luminosity_);
  if (!resolved.space || resolved.converter->is_nothing()) return;
  const ColorSpaceDesc& space = *resolved.space;
  const bool indexed = space.kind == ColorSpaceKind::Indexed;
  const std::uint32_t components = indexed ? 1 : component_count(space);
  if (components == 0 || platform::pdf::image_facts(image).components != components) return;
  const auto ranges = component_ranges(space);

  platform::pdf::ImageDecodeRequest request;
  request.mode =
      indexed ? platform::pdf::SampleMode::Indexed : platform::pdf::SampleMode::Components;
  request.ranges = ranges;
  request.output_bytes_per_sample =
      static_cast<std::uint32_t>(colorspace_ink_indices(*resolved.converter).bytes_per_pixel());
  auto decoded = decode_under_budget(context_, image, request);
  if (!decoded || decoded->samples.components != components) return;

  auto inks = image_samples_to_inks(*resolved.converter, std::move(decoded->samples.bytes),
                                    components, ranges, indexed);
  if (!inks) return;
  auto paint = std::make_shared<ImagePaint>();
  paint->inks = std::move(*inks);
  if (decoded->alpha) {
    paint->alpha =
        ImageAlpha{std::move(decoded->alpha->bytes), decoded->alpha->width, decoded->alpha->height};
  }
  if (image.source) paint->source = ObjectRef{image.source->number, image.source->generation};
  paint->width = decoded->samples.width;
  paint->height = decoded->samples.height;
  paint->has_own_soft_mask = image.has_own_soft_mask;
  ImageRectShape shape{image_matrix(image.transform, decoded->samples.sx, decoded->samples.sy),
                       paint->width, paint->height};
  push_display_item(std::move(shape), ItemPaint(std::shared_ptr<const ImagePaint>(paint)), 1.0f,
                    overprint, colorspace_family(space));
}

}  // namespace tunsel::record
