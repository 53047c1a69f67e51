// The sh operator: a shading painted over the bounds of the current clip.
#include "platform/pdf/interpreter.h"

namespace tunsel::platform::pdf {

void Interpreter::paint_shading(std::string_view name) {
  if (hidden()) return;
  Object shading = resources().get("Shading").get(name);
  if (!shading.resolve().is_dict()) return;
  ++drawing_calls_;
  DrawShading draw;
  draw.shading = std::move(shading);
  draw.shading_to_device = state().ctm;
  draw.area = clip_bounds_.empty() ? Rect{0, 0, 0, 0} : clip_bounds_.back();
  draw.fill = paint_record(false);
  device_.draw_shading(draw);
}

}  // namespace tunsel::platform::pdf
