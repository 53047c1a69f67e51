/*
 * Passes the content's calls on to the wrapped recorder in the order they come, so clips and text
 * objects nest there as they do in the content. Paths and stencil masks take a detour: their
 * parameters are copied, repaint puts the fixed paint into the copy, and the copy is forwarded.
 */
#include "fixed_paint_device.h"

namespace tunsel::record {

platform::pdf::DeviceTraits FixedPaintDevice::traits() const {
  platform::pdf::DeviceTraits t;
  // This device does not override group calls, so forms must be run without opening any.
  t.form_groups = false;
  return t;
}

void FixedPaintDevice::repaint(platform::pdf::PaintRecord& record) const {
  // Stores the address of the borrowed paint, not a copy; fields not set here keep the content's
  // values.
  record.paint = &paint_;
  record.alpha = alpha_;
}

void FixedPaintDevice::draw_path(const platform::pdf::DrawPath& draw) {
  platform::pdf::DrawPath copy = draw;
  if (copy.fill) repaint(*copy.fill);
  if (copy.stroke) repaint(*copy.stroke);
  target_.draw_path(copy);
}

void FixedPaintDevice::draw_image(const platform::pdf::DrawImage& image) {
  if (!image.stencil) return;
  platform::pdf::DrawImage copy = image;
  repaint(copy.fill);
  target_.draw_image(copy);
}

void FixedPaintDevice::push_clip(const Path& path, FillRule rule) { target_.push_clip(path, rule); }
void FixedPaintDevice::pop_clip() { target_.pop_clip(); }
void FixedPaintDevice::close_text_knockout_frames() { target_.close_text_knockout_frames(); }
void FixedPaintDevice::begin_text(bool knockout) { target_.begin_text(knockout); }
void FixedPaintDevice::end_text() { target_.end_text(); }
void FixedPaintDevice::show_text(const platform::pdf::ShowText& text) { target_.show_text(text); }
void FixedPaintDevice::work_budget_exceeded() { target_.work_budget_exceeded(); }
void FixedPaintDevice::image_undecodable() { target_.image_undecodable(); }
void FixedPaintDevice::content_damaged() { target_.content_damaged(); }

}  // namespace tunsel::record
