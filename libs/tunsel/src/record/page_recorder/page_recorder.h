// The drawing device that records a display list (the page's, or a nested list).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pdf/content_device.h"
#include "record/recording_context.h"
#include "tunsel/display_list.h"

namespace tunsel::record {

struct GroupFrame {
  std::vector<DisplayItem> parent_items;
  std::optional<std::uint32_t> clip;
  std::shared_ptr<const SoftMask> soft_mask;
  float opacity = 1;
  bool isolated = false;
  bool knockout = false;
  bool alpha_is_shape = false;
  bool text_knockout = false;
  BlendMode blend_mode = BlendMode::Normal;
};

// How an opened group frame composites its children when it closes. The soft mask is already
// recorded (record_soft_mask); opacity is clamped to 0..1 when the frame opens, NaN counting
// as 0.
struct GroupFrameParams {
  float opacity = 1;
  std::shared_ptr<const SoftMask> soft_mask;
  BlendMode blend_mode = BlendMode::Normal;
  bool isolated = false;
  bool knockout = false;
  bool alpha_is_shape = false;
};

class PageRecorder final : public platform::pdf::ContentDevice {
 public:
  PageRecorder(RecordingContext& context, std::uint32_t depth, bool luminosity);

  // --- device calls ---
  void draw_path(const platform::pdf::DrawPath& draw) override;
  void push_clip(const Path& device_path, FillRule fill_rule) override;
  void pop_clip() override;
  void begin_group(const platform::pdf::GroupParams& group) override;
  void end_group() override;
  void close_text_knockout_frames() override;
  void begin_text(bool text_knockout) override;
  void end_text() override;
  void work_budget_exceeded() override;
  void image_undecodable() override;
  void content_damaged() override;
  // True once the page's recording budget is spent.
  bool stop_requested() const override;
  void show_text(const platform::pdf::ShowText& text) override;           // text_record.cpp
  void draw_image(const platform::pdf::DrawImage& image) override;        // image_recording.cpp
  void draw_shading(const platform::pdf::DrawShading& shading) override;  // shading_recording.cpp

  // --- recorder operations ---
  void push_fill_item(SharedPath path, const Affine& transform, FillRule fill_rule,
                      const platform::pdf::PaintRecord& record,
                      std::shared_ptr<const GlyphRef> glyph = nullptr);
  void push_stroke_item(SharedPath path, const Affine& transform,
                        const platform::pdf::StrokeState& style,
                        const platform::pdf::PaintRecord& record);
  // Appends one leaf item, or drops it (no visible opacity, degenerate box).
  void push_display_item(ItemShape shape, ItemPaint paint, float opacity, bool overprint,
                         ColorFamily family);
  // Appends a clip entry and makes it the current clip.
  void add_clip_path(SharedPath device_path, FillRule fill_rule);

  // Opens a group.
  void push_group_frame(GroupFrameParams params);
  // Closes the innermost group: discarded, dissolved into the parent list, passed to its
  // single child, or appended as one group item. Nothing when no group is open.
  void pop_group_frame();
  // Closes every open group and hands the items and clip table over.
  DisplayList close_all_groups();

  std::size_t open_frames() const { return frames_.size(); }
  // The items of the innermost open frame (the text recording reads the boxes it added).
  const std::vector<DisplayItem>& current_items() const { return items_; }
  RecordingContext& context() { return context_; }
  bool luminosity() const { return luminosity_; }
  // Nesting of glyph procedures, pattern cells and soft-mask content.
  std::uint32_t& nesting_depth() { return depth_; }
  std::size_t clip_depth() const { return clip_stack_.size(); }

 private:
  std::vector<DisplayItem> items_;
  ClipTable clips_;
  std::vector<std::optional<std::uint32_t>> clip_stack_;
  std::vector<GroupFrame> frames_;
  RecordingContext& context_;
  std::shared_ptr<const SoftMask> soft_mask_;
  std::uint32_t depth_ = 0;
  bool alpha_is_shape_ = false;
  bool luminosity_ = false;
  // Made for the page's own list (depth 0 at creation); glyph procedures raise depth_ while
  // they record into the same list.
  bool page_list_ = false;
  BlendMode blend_mode_ = BlendMode::Normal;

  // The soft mask, blend mode and alpha-is-shape of the next items: the drawing call's own.
  void adopt_paint_state(const platform::pdf::PaintRecord& record);
};

// True when the item's result depends on the backdrop beyond plain painting: a blend mode, an
// overprinting item, a non-isolated knockout group, or a non-isolated group with such content.
// Stops at the first such descendant and never looks inside isolated groups.
bool item_interacts_with_backdrop(const DisplayItem& item);

}  // namespace tunsel::record
