// The sh operator as a display item: the current clip's bounds filled with a shading paint.
#include "page_recorder.h"
#include "platform/geometry/path_ops.h"
#include "record/soft_mask_recording.h"
#include "shading/shading_conversion.h"

namespace tunsel::record {

void PageRecorder::draw_shading(const platform::pdf::DrawShading& draw) {
  adopt_paint_state(draw.fill);
  const auto& m = draw.shading_to_device;
  // The Background entry does not apply to sh.
  auto converted = convert_shading(context_, luminosity_, draw.shading,
                                   Affine{m.a, m.b, m.c, m.d, m.e, m.f}, draw.fill.alpha, false);
  if (!converted) return;
  const auto& r = draw.area;
  auto path = std::make_shared<const Path>(rectangle_path(r));
  push_display_item(FillShape{std::move(path), Affine{}, FillRule::NonZero, nullptr},
                    std::move(converted->paint), converted->opacity, draw.fill.overprint,
                    converted->family);
}

}  // namespace tunsel::record
