// The drawing device of the content interpreter.
//
// The interpreter keeps the graphics state and calls a device for every drawing call, in
// content order. Devices are small: the page recorder, the wrapper devices of uncoloured
// pattern cells and glyph procedures, the text device, the PDF rewriter and the path walkers
// each implement the calls they need; the rest keep the empty defaults. A device never calls
// back into the interpreter during a call, except through the objects it is handed.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/graphics_state.h"
#include "platform/pdf/image.h"
#include "platform/pdf/text.h"

namespace tunsel::platform::pdf {

// One painting operator's use of the current path (paths in user space; the paint records
// carry the transform).
struct DrawPath {
  const Path* path = nullptr;
  std::optional<PaintRecord> fill;  // set: fill with this paint
  FillRule fill_rule = FillRule::NonZero;
  std::optional<PaintRecord> stroke;  // set: stroke with this paint and style (after the fill)
  const StrokeState* stroke_style = nullptr;
};

// A transparency group opened around a form's content (or a page group, by a driver).
struct GroupParams {
  float opacity = 1;
  SharedSoftMask soft_mask;  // null: none
  BlendMode blend_mode = BlendMode::Normal;
  bool isolated = false;
  bool knockout = false;
  bool alpha_is_shape = false;
};

// The sh operator: `shading` painted over the current clip's bounds (`area`, device space).
struct DrawShading {
  Object shading;            // the shading dictionary or stream
  Affine shading_to_device;  // the current transformation matrix
  Rect area;
  PaintRecord fill;  // the graphics state's fill alpha, soft mask, blend mode, op
};

// How a device takes part in form drawing.
struct DeviceTraits {
  bool form_groups = true;     // false: a form's group is dropped, alphas reset to 1
  bool form_bbox_clip = true;  // false: the form's BBox clip is not pushed
  bool clips = true;           // false: clip paths are not handed over (bounds still kept)
  // true: text in render mode 7 (clip only) is handed to show_text too, to count its glyphs.
  bool clip_only_text = false;
};

class ContentDevice {
 public:
  virtual ~ContentDevice() = default;

  virtual DeviceTraits traits() const { return {}; }

  // A fill, a stroke, or a fill then a stroke of the same path. Degenerate fills arrive as
  // hairline strokes; hidden optional content never arrives.
  virtual void draw_path(const DrawPath& /*draw*/) {}

  // A clip path in device space, and the end of the innermost clip pushed.
  virtual void push_clip(const Path& /*device_path*/, FillRule /*fill_rule*/) {}
  virtual void pop_clip() {}

  // Transparency groups of forms.
  virtual void begin_group(const GroupParams& /*group*/) {}
  virtual void end_group() {}
  // Closes the group frames that text objects under text knockout left open, before a form's
  // or image's own group ends.
  virtual void close_text_knockout_frames() {}

  // Text objects (BT / ET), with the text-knockout flag in force at BT.
  virtual void begin_text(bool /*text_knockout*/) {}
  virtual void end_text() {}
  // One text-showing operator's glyphs (never empty), with the rendering mode and the paint
  // of both sides; the interpreter keeps the clip outlines of modes 4-7 itself.
  virtual void show_text(const ShowText& /*text*/) {}

  // An image XObject or inline image, inside the group frame the interpreter opened for it.
  virtual void draw_image(const DrawImage& /*image*/) {}
  virtual void draw_shading(const DrawShading& /*shading*/) {}

  // The interpreter left content out for a budget of the recording (form invocations,
  // drawing calls, glyphs of one show operator, elements of one TJ array, annotations of a
  // page), not for nesting: also when forms drawn inside other forms spend it (a fan-out is
  // many forms, not a deep one).
  virtual void work_budget_exceeded() {}
  // An image was left out because its data declares more than can be decoded, before any
  // of it was decoded.
  virtual void image_undecodable() {}
  // The content reader stopped a stream early or skipped bytes of it (a filter that failed,
  // a stream whose end had to be guessed, an inline image cut short, syntax it could not
  // read, Contents that are no stream): what the file holds may not all be drawn.
  virtual void content_damaged() {}
  // Asked before every operator: true ends the content being interpreted (and every stream
  // it runs inside) at that operator, as when the device's own budget is spent.
  virtual bool stop_requested() const { return false; }
};

}  // namespace tunsel::platform::pdf
