/*
 * Turns drawing calls into display items appended to the current list. A fill or stroke first
 * adopts the soft mask, blend mode and alpha flag of its paint record, then converts its colour,
 * and push_display_item stamps that state and the current clip on the item. Clips are entries
 * linked to their parents, with a stack of indices for the levels in force; group frames set the
 * enclosing list aside until they are popped. Memory is charged to a budget in the shared context:
 * past it items are dropped, but clip levels are still pushed.
 */
#include "page_recorder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/geometry/path_ops.h"
#include "record/paint_conversion.h"
#include "record/soft_mask_recording.h"

namespace tunsel::record {
namespace {

// Bounds of the shape after its transform. A path without bounds gives Rect{}, which
// push_display_item drops as having no extent.
Rect item_box(const ItemShape& shape) {
  if (const auto* fill = std::get_if<FillShape>(&shape)) {
    // A glyph's outline was measured once, for all the items that show it.
    const GlyphRef* glyph = fill->glyph.get();
    // The stored bounds are used just when the item draws the very outline they were measured
    // from.
    const bool measured =
        glyph != nullptr && glyph->outline_measured && glyph->outline == fill->path;
    auto box = measured ? glyph->outline_bounds : tight_bounds(*fill->path);
    if (!box) return Rect{};
    return transform_rect(*box, fill->transform);
  }
  if (const auto* stroke = std::get_if<StrokeShape>(&shape)) {
    auto box = tight_bounds(*stroke->path);
    if (!box) return Rect{};
    const double half = std::max(stroke->stroke.width, 0.0) * 0.5;
    // A miter may reach half the line width times the miter limit: width 2 with limit 10 grows the
    // box by 10. The floor of the square root of 2 covers the corners of square caps, which stick
    // out that far for a half width of 1.
    const double factor = stroke->stroke.join == LineJoin::Miter
                              ? std::max({stroke->stroke.miter_limit, 1.0, std::sqrt(2.0)})
                              : 1.4142135623730951;
    const double grow = half * factor;
    Rect grown{box->x0 - grow, box->y0 - grow, box->x1 + grow, box->y1 + grow};
    Rect out = transform_rect(grown, stroke->transform);
    // The margin also gives a zero-width stroke some extent, so it is not dropped as empty.
    return Rect{out.x0 - 0.1, out.y0 - 0.1, out.x1 + 0.1, out.y1 + 0.1};
  }
  if (const auto* image = std::get_if<ImageRectShape>(&shape)) {
    // Image shapes are measured in samples; their transform already includes the scale from the
    // sample grid to the unit square.
    return transform_rect(
        Rect{0, 0, static_cast<double>(image->width), static_cast<double>(image->height)},
        image->transform);
  }
  return Rect{};
}

}  // namespace

PageRecorder::PageRecorder(RecordingContext& context, std::uint32_t depth, bool luminosity)
    : context_(context), depth_(depth), luminosity_(luminosity), page_list_(depth == 0) {}

void PageRecorder::draw_path(const platform::pdf::DrawPath& draw) {
  if (draw.path == nullptr || (!draw.fill && !draw.stroke)) return;
  // Charged before the copy is made; if the budget refuses, neither fill nor stroke is recorded.
  if (!context_.charge_recording(recorded_path_bytes(*draw.path))) return;
  // One shared copy serves the fill and the stroke of the same path.
  SharedPath path = std::make_shared<const Path>(*draw.path);
  // The fill goes first so that the stroke paints over it.
  if (draw.fill) push_fill_item(path, draw.fill->ctm, draw.fill_rule, *draw.fill);
  if (draw.stroke && draw.stroke_style != nullptr)
    push_stroke_item(path, draw.stroke->ctm, *draw.stroke_style, *draw.stroke);
}

void PageRecorder::push_fill_item(SharedPath path, const Affine& transform, FillRule fill_rule,
                                  const platform::pdf::PaintRecord& record,
                                  std::shared_ptr<const GlyphRef> glyph) {
  // Must precede push_display_item, which takes the mask, blend mode and alpha flag from the
  // members set here.
  adopt_paint_state(record);
  auto converted = convert_paint(context_, luminosity_, record, depth_);
  if (!converted) return;
  FillShape shape{std::move(path), transform, fill_rule, std::move(glyph)};
  push_display_item(std::move(shape), std::move(converted->paint), converted->opacity,
                    record.overprint, converted->family);
}

void PageRecorder::push_stroke_item(SharedPath path, const Affine& transform,
                                    const platform::pdf::StrokeState& style,
                                    const platform::pdf::PaintRecord& record) {
  adopt_paint_state(record);
  auto converted = convert_paint(context_, luminosity_, record, depth_);
  if (!converted) return;
  StrokeShape shape;
  shape.transform = transform;
  shape.path = std::move(path);
  shape.stroke.width = style.line_width;
  shape.stroke.miter_limit = style.miter_limit;
  for (float d : style.dash) shape.stroke.dash.push_back(d);
  shape.stroke.dash_offset = style.dash_phase;
  shape.stroke.join = style.line_join;  // the interpreter keeps J and j in range
  shape.stroke.start_cap = style.line_cap;
  // PDF has one cap style for both ends of a line.
  shape.stroke.end_cap = shape.stroke.start_cap;
  push_display_item(std::move(shape), std::move(converted->paint), converted->opacity,
                    record.overprint, converted->family);
}

// The single way in for fills, strokes and images. Items that cannot show are turned away before
// the budget is charged, and a dropped item is not reported to the caller.
void PageRecorder::push_display_item(ItemShape shape, ItemPaint paint, float opacity,
                                     bool overprint, ColorFamily family) {
  // A NaN opacity paints nothing: it must not knock out what lies below, even inside a
  // knockout group.
  if (std::isnan(opacity)) return;
  opacity = std::clamp(opacity, 0.0f, 1.0f);
  const bool in_knockout =
      std::any_of(frames_.begin(), frames_.end(), [](const GroupFrame& f) { return f.knockout; });
  // Inside a knockout group, at whatever level, a fully transparent item still removes what lies
  // below it, so it is kept.
  if (!in_knockout && opacity <= 0.0f) return;
  const Rect box = item_box(shape);
  // Both extents must be zero: a horizontal line of no height is still recorded.
  if (box.x1 - box.x0 == 0.0 && box.y1 - box.y0 == 0.0) return;
  // The vector may hold up to twice its items while it grows.
  std::uint64_t bytes = 2 * sizeof(DisplayItem);
  // Dash lengths are stored outside the item itself, so they are counted separately.
  if (const auto* stroke = std::get_if<StrokeShape>(&shape))
    bytes += stroke->stroke.dash.size() * sizeof(double);
  if (!context_.charge_recording(bytes)) return;
  DisplayItem item;
  item.clip = clip_stack_.empty() ? std::nullopt : clip_stack_.back();
  item.paint = std::move(paint);
  item.shape = std::move(shape);
  item.bbox = box;
  item.soft_mask = soft_mask_;
  item.opacity = opacity;
  // Overprint is the absence of knockout. In a luminosity recording overprint is ignored and items
  // knock out.
  item.knockout = !overprint || luminosity_;
  item.alpha_is_shape = alpha_is_shape_;
  item.blend_mode = blend_mode_;
  item.color_family = family;
  items_.push_back(std::move(item));
}

// Replaces all three values for every paint, so nothing carries over from the previous one.
void PageRecorder::adopt_paint_state(const platform::pdf::PaintRecord& record) {
  soft_mask_ = record_soft_mask(*this, record.soft_mask);
  blend_mode_ = record.blend_mode;
  alpha_is_shape_ = record.alpha_is_shape;
}

// Adds a clip inside the current one. Its box is the overlap with the parent's box, which is
// itself already narrowed by the clips around it.
void PageRecorder::add_clip_path(SharedPath device_path, FillRule fill_rule) {
  Rect box = tight_bounds(*device_path).value_or(Rect{});
  std::optional<std::uint32_t> parent;
  if (!clip_stack_.empty() && clip_stack_.back()) {
    parent = clip_stack_.back();
    const Rect& p = clips_[*parent].bbox;
    Rect r;
    r.x0 = std::max(box.x0, p.x0);
    r.y0 = std::max(box.y0, p.y0);
    // Disjoint boxes collapse to zero width: 0 to 10 inside a parent of 20 to 30 gives 20 to 20.
    r.x1 = std::max(std::min(box.x1, p.x1), r.x0);
    r.y1 = std::max(std::min(box.y1, p.y1), r.y0);
    box = r;
  }
  clips_.push_back(ClipEntry{parent, std::move(device_path), box, fill_rule});
  // Items refer to clips by index, so entries stay in clips_ when their level is popped.
  clip_stack_.push_back(static_cast<std::uint32_t>(clips_.size() - 1));
}

void PageRecorder::push_clip(const Path& device_path, FillRule fill_rule) {
  // Past the budget the clip is still pushed, as an empty path, so that the clip levels of
  // the content stay balanced and nothing after it paints unclipped.
  if (!context_.charge_recording(recorded_path_bytes(device_path) + sizeof(ClipEntry))) {
    add_clip_path(std::make_shared<const Path>(), fill_rule);
    return;
  }
  add_clip_path(std::make_shared<const Path>(device_path), fill_rule);
}

// Lets the content's interpreter stop early once further items would be refused anyway.
bool PageRecorder::stop_requested() const { return context_.record_budget_spent; }

void PageRecorder::pop_clip() {
  // A pop without a matching push is ignored.
  if (!clip_stack_.empty()) clip_stack_.pop_back();
}

void PageRecorder::begin_group(const platform::pdf::GroupParams& group) {
  // The mask is recorded before the frame changes the current list.
  push_group_frame({.opacity = group.opacity,
                    .soft_mask = record_soft_mask(*this, group.soft_mask),
                    .blend_mode = group.blend_mode,
                    .isolated = group.isolated,
                    .knockout = group.knockout,
                    .alpha_is_shape = group.alpha_is_shape});
}

void PageRecorder::end_group() { pop_group_frame(); }

// Closes the text frames on top of the stack and stops at the first other frame, leaving the
// content's own groups open.
void PageRecorder::close_text_knockout_frames() {
  while (!frames_.empty() && frames_.back().text_knockout) pop_group_frame();
}

void PageRecorder::begin_text(bool text_knockout) {
  if (!text_knockout) return;
  push_group_frame({.knockout = true});
  // The mark is how end_text tells this frame from a group opened by the content.
  frames_.back().text_knockout = true;
}

void PageRecorder::end_text() {
  // Does nothing if begin_text opened no frame or close_text_knockout_frames has already closed
  // it.
  if (!frames_.empty() && frames_.back().text_knockout) pop_group_frame();
}

// This and the two notices below just leave a warning in the shared context; recording goes on.
void PageRecorder::work_budget_exceeded() { context_.warnings.insert(RecordWarning::ContentLimit); }

void PageRecorder::content_damaged() { context_.warnings.insert(RecordWarning::ContentDamaged); }

void PageRecorder::image_undecodable() {
  context_.warnings.insert(RecordWarning::ImageUndecodable);
}

}  // namespace tunsel::record
