// The wrapper device of uncoloured content: the cells of uncoloured tiling patterns and the
// procedures of uncoloured (d1) Type 3 glyphs.
#pragma once

#include "platform/pdf/content_device.h"
#include "record/page_recorder/page_recorder.h"

namespace tunsel::record {

// Records everything on the wrapped recorder, but paths and stencil masks paint with one
// fixed colour or pattern and its alpha instead of the colours the content sets (transform,
// soft mask, blend mode and overprint stay the content's own). Raster images and shadings
// carry colours of their own and are dropped; forms are recorded without their groups; text
// shown inside keeps the paint the content gives it. The fixed paint and the recorder are
// borrowed and must outlive the device.
class FixedPaintDevice final : public platform::pdf::ContentDevice {
 public:
  FixedPaintDevice(PageRecorder& target, const platform::pdf::ColorState& paint, float alpha)
      : target_(target), paint_(paint), alpha_(alpha) {}

  platform::pdf::DeviceTraits traits() const override;
  void draw_path(const platform::pdf::DrawPath& draw) override;
  void push_clip(const Path& path, FillRule rule) override;
  void pop_clip() override;
  void close_text_knockout_frames() override;
  void begin_text(bool knockout) override;
  void end_text() override;
  void show_text(const platform::pdf::ShowText& text) override;
  void draw_image(const platform::pdf::DrawImage& image) override;
  void draw_shading(const platform::pdf::DrawShading&) override {}
  void work_budget_exceeded() override;
  void image_undecodable() override;
  void content_damaged() override;
  bool stop_requested() const override { return target_.stop_requested(); }

 private:
  void repaint(platform::pdf::PaintRecord& record) const;

  PageRecorder& target_;
  const platform::pdf::ColorState& paint_;
  float alpha_;
};

}  // namespace tunsel::record
