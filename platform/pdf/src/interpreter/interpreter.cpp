/*
 * Carries out PDF content operators: they change a stack of graphics states and build a path, and
 * painting sends that path to a ContentDevice. Path points stay in content coordinates until
 * paint_path, which draws first, then applies a waiting clip, then empties the path. Clips, saved
 * states and marked-content levels live on separate stacks that must stay in step, so save records
 * how many clip levels exist and restore unwinds to that number. Nesting past a limit is counted
 * rather than stored, which keeps later closing operators matched to their openers.
 */
#include "platform/pdf/interpreter.h"

#include <algorithm>
#include <cmath>

#include "color_defaults.h"
#include "long_operands.h"
#include "optional_content.h"
#include "platform/pdf/blend_mode_names.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

// Measured in the path's own units, before the transform: a box 100 wide and 0.003 high has no
// area here, since 0.003 is below 1/256 (about 0.0039).
constexpr float kDegenerateExtent = 1.0f / 256.0f;
// Measured after the transform. With bounds from 0 to 612, a rectangle from 0.003 to 611.998 still
// counts as covering them.
constexpr double kClipSlack = 1.0 / 256.0;

BlendMode blend_mode_from_name(std::string_view name) {
  // Relies on the sixteen BlendMode values being numbered 0 to 15 without gaps; a mode numbered
  // higher would never be found.
  for (std::uint8_t i = 0; i < 16; ++i) {
    if (blend_mode_name(static_cast<BlendMode>(i)) == name) return static_cast<BlendMode>(i);
  }
  return BlendMode::Normal;  // Compatible and unknown names blend normally
}

// An empty result means the entry is absent or of another type, and apply_ext_gstate then leaves
// the current blend mode alone.
std::optional<BlendMode> blend_mode_of(const Object& value) {
  if (auto name = value.as_name()) return blend_mode_from_name(*name);
  if (value.is_array()) {
    // An array lists modes in order of preference: the first one we know wins.
    const std::size_t n = std::min<std::size_t>(value.size(), 16);
    for (std::size_t i = 0; i < n; ++i) {
      if (auto name = value.at(i).as_name()) return blend_mode_from_name(*name);
    }
  }
  return std::nullopt;
}

// None tells lookup_color_space that the name must be sought in the resources. G, RGB and CMYK are
// the short forms PDF allows in inline images.
ColorSpaceRef::Device device_from_name(std::string_view name) {
  if (name == "DeviceGray" || name == "G") return ColorSpaceRef::Device::Gray;
  if (name == "DeviceRGB" || name == "RGB") return ColorSpaceRef::Device::Rgb;
  if (name == "DeviceCMYK" || name == "CMYK") return ColorSpaceRef::Device::Cmyk;
  if (name == "Pattern") return ColorSpaceRef::Device::Pattern;
  return ColorSpaceRef::Device::None;
}

}  // namespace

namespace detail {

// Expects color.space to be set already and derives the rest from it. Components are zeroed and
// the count set to 1 first, so a family not named below, such as CalGray or Indexed, starts as a
// single 0.
void set_initial_color(ColorState& color) {
  color.kind = PaintKind::Color;
  color.pattern = Object();
  color.components.fill(0.0f);
  color.count = 1;
  switch (color.space.device) {
    case ColorSpaceRef::Device::Gray: return;
    case ColorSpaceRef::Device::Rgb: color.count = 3; return;
    case ColorSpaceRef::Device::Cmyk:
      color.count = 4;
      // Black in DeviceCMYK is 0 0 0 1; all zeros would be white.
      color.components[3] = 1.0f;
      return;
    case ColorSpaceRef::Device::Pattern:
      color.kind = PaintKind::TilingPattern;  // no pattern selected yet: paints nothing
      color.count = 0;
      return;
    case ColorSpaceRef::Device::None: break;
  }
  const Object& space = color.space.object;
  // A space is either an array headed by its family name or a bare name, so both forms are tried.
  const std::string family = space.at(0).as_name().value_or(space.as_name().value_or(""));
  if (family == "CalRGB" || family == "Lab") {
    color.count = 3;
  } else if (family == "ICCBased") {
    // N comes from the profile stream's dictionary. A missing N gives 1 and an N of 7 gives 4, so
    // the narrowing cast can't wrap.
    auto n = space.at(1).get("N").as_int().value_or(1);
    color.count = static_cast<std::uint8_t>(std::clamp<std::int64_t>(n, 1, 4));
    // Unlike DeviceCMYK, a four-component ICC space starts with its last component at 0.
    if (color.count == 4) color.components[3] = 0.0f;
  } else if (family == "Separation") {
    // Tints run from 0 for no ink to 1 for full ink, so Separation and DeviceN start at full
    // strength.
    color.components[0] = 1.0f;
  } else if (family == "DeviceN") {
    // The second element lists the colorant names, one component for each. The upper clamp keeps
    // fill_n inside the component array.
    const std::size_t n =
        std::clamp<std::size_t>(space.at(1).size(), 1, limits::kMaxPaintComponents);
    color.count = static_cast<std::uint8_t>(n);
    std::fill_n(color.components.begin(), n, 1.0f);
  }
}

}  // namespace detail

// optional_content_ is built from the members document_ and settings_, not from the moved-from
// parameters, so both must be declared before it in the class.
Interpreter::Interpreter(Document document, ContentDevice& device, Affine initial_ctm,
                         Rect clip_bounds, InterpreterSettings settings)
    : document_(std::move(document)),
      device_(device),
      settings_(std::move(settings)),
      traits_(device.traits()),
      optional_content_(std::make_unique<OptionalContent>(document_, settings_.group_verdict)) {
  // These bottom entries are the page's own level. restore doesn't pop the last state or the last
  // clip bounds, so an extra Q can't empty those stacks.
  GraphicsState initial;
  initial.ctm = initial_ctm;
  states_.push_back(std::move(initial));
  clip_bounds_.push_back(clip_bounds);
  root_transforms_.push_back(initial_ctm);
  long_operands_ = std::make_unique<detail::LongOperandReader>();
}

Interpreter::~Interpreter() { release_processor(); }

const Object& Interpreter::resources() const {
  static const Object none;
  return resource_stack_.empty() ? none : resource_stack_.back();
}

// Reading the top level is enough, because begin_marked_content copies a hidden parent's flag into
// the levels inside it.
bool Interpreter::hidden() const { return !visibility_.empty() && visibility_.back(); }

// --- graphics state ---

void Interpreter::save() {
  // Past the limit a q is only counted, and changes made after it apply to the deepest stored
  // state.
  if (states_.size() >= limits::kMaxGraphicsStateDepth) {
    ++ignored_saves_;
    return;
  }
  states_.push_back(states_.back());
  // Clip levels beyond this number belong to the new state and are undone by its restore.
  saved_level_counts_.push_back(level_flags_.size());
}

void Interpreter::restore() {
  // Uncounted first because ignored saves are the innermost ones: after three q past the limit,
  // the next three Q only lower this counter, and the fourth pops a real state.
  if (ignored_saves_ > 0) {
    --ignored_saves_;
    return;
  }
  if (states_.size() <= 1 || saved_level_counts_.empty()) return;  // a Q without its q
  const std::size_t keep = saved_level_counts_.back();
  saved_level_counts_.pop_back();
  // Unwinds the clips set since the matching save, newest first. A false flag marks a clip that
  // push_clip_level found redundant, so neither the device nor clip_bounds_ has anything to pop
  // for it.
  while (level_flags_.size() > keep) {
    const bool pushed = level_flags_.back();
    level_flags_.pop_back();
    if (pushed) {
      if (traits_.clips) device_.pop_clip();
      if (clip_bounds_.size() > 1) clip_bounds_.pop_back();
    }
  }
  states_.pop_back();
}

void Interpreter::concat_matrix(const Affine& m) {
  GraphicsState& gs = mutable_state();
  // The new matrix comes first: coordinates pass through m, then through the transform that was in
  // force before.
  gs.ctm = compose(m, gs.ctm);
}

void Interpreter::set_line_width(float w) { mutable_state().stroke_style.line_width = w; }
void Interpreter::set_line_cap(int cap) {
  // Clamping before the cast keeps the enum within its three values: 7 becomes 2 and -1 becomes 0.
  mutable_state().stroke_style.line_cap = static_cast<LineCap>(std::clamp(cap, 0, 2));
}
void Interpreter::set_line_join(int join) {
  mutable_state().stroke_style.line_join = static_cast<LineJoin>(std::clamp(join, 0, 2));
}
void Interpreter::set_miter_limit(float m) { mutable_state().stroke_style.miter_limit = m; }
void Interpreter::set_dash(std::vector<float> dash, float phase) {
  if (dash.size() > limits::kMaxDashEntries) dash.resize(limits::kMaxDashEntries);
  mutable_state().stroke_style.dash = std::move(dash);
  mutable_state().stroke_style.dash_phase = phase;
}
void Interpreter::set_flatness(float f) { mutable_state().flatness = f; }
// An unrecognised name selects RelativeColorimetric instead of keeping the previous intent.
void Interpreter::set_rendering_intent(std::string_view intent) {
  RenderingIntent value = RenderingIntent::RelativeColorimetric;
  if (intent == "AbsoluteColorimetric")
    value = RenderingIntent::AbsoluteColorimetric;
  else if (intent == "Saturation")
    value = RenderingIntent::Saturation;
  else if (intent == "Perceptual")
    value = RenderingIntent::Perceptual;
  mutable_state().rendering_intent = value;
}

// Only entries that are present with the expected type change the state, so a dictionary holding
// just ca leaves the line width, masks and the rest as they were.
void Interpreter::apply_ext_gstate(const Object& dict) {
  if (!dict.is_dict()) return;
  GraphicsState& gs = mutable_state();
  if (auto v = dict.get("LW").as_number()) gs.stroke_style.line_width = static_cast<float>(*v);
  // Clamped while still 64 bits wide, since a huge value cast straight to int could turn into a
  // different, valid-looking cap.
  if (auto v = dict.get("LC").as_int())
    set_line_cap(static_cast<int>(std::clamp<std::int64_t>(*v, 0, 2)));
  if (auto v = dict.get("LJ").as_int())
    set_line_join(static_cast<int>(std::clamp<std::int64_t>(*v, 0, 2)));
  if (auto v = dict.get("ML").as_number()) gs.stroke_style.miter_limit = static_cast<float>(*v);
  Object d = dict.get("D");
  // D holds two elements, the dash array and then the phase. A dash entry that isn't a number
  // counts as 0, which keeps the entries after it in position.
  if (d.is_array()) {
    std::vector<float> dash;
    Object arr = d.at(0);
    const std::size_t n = std::min(arr.size(), limits::kMaxDashEntries);
    for (std::size_t i = 0; i < n; ++i)
      dash.push_back(static_cast<float>(arr.at(i).as_number().value_or(0)));
    set_dash(std::move(dash), static_cast<float>(d.at(1).as_number().value_or(0)));
  }
  if (auto v = dict.get("RI").as_name()) set_rendering_intent(*v);
  if (auto v = dict.get("FL").as_number()) gs.flatness = static_cast<float>(*v);
  if (auto v = dict.get("CA").as_number()) gs.stroke_alpha = static_cast<float>(*v);
  if (auto v = dict.get("ca").as_number()) gs.fill_alpha = static_cast<float>(*v);
  if (auto v = blend_mode_of(dict.get("BM"))) gs.blend_mode = *v;
  Object smask = dict.get("SMask");
  // The mask is fixed here, with the transform and clip bounds of this moment. A dictionary
  // that is no usable mask (no form group, an unknown subtype) leaves no mask in force.
  if (smask.is_dict())
    gs.soft_mask = parse_soft_mask(smask);
  else if (smask.is_name("None"))
    gs.soft_mask = nullptr;
  if (auto v = dict.get("AIS").as_bool()) gs.alpha_is_shape = *v;
  if (auto v = dict.get("TK").as_bool()) gs.text_knockout = *v;
  auto op_stroke = dict.get("OP").as_bool();
  auto op_fill = dict.get("op").as_bool();
  if (op_stroke) gs.overprint_stroke = *op_stroke;
  // OP without op sets both.
  if (op_fill)
    gs.overprint_fill = *op_fill;
  else if (op_stroke)
    gs.overprint_fill = *op_stroke;
  // Any integer other than 1 selects the standard mode.
  if (auto v = dict.get("OPM").as_int())
    gs.overprint_mode = *v == 1 ? OverprintMode::NonZero : OverprintMode::Standard;
}

// --- paths ---

void Interpreter::move_to(float x, float y) {
  // Once the path is full, further segments are dropped whole, so verbs and points stay in step.
  if (path_.points.size() >= limits::kMaxPathPoints) return;
  path_is_rect_ = false;
  path_.verbs.push_back(PathVerb::MoveTo);
  path_.points.push_back({x, y});
}

void Interpreter::line_to(float x, float y) {
  if (path_.points.size() >= limits::kMaxPathPoints) return;
  // A line with no point to start from becomes the start of the path.
  if (path_.points.empty()) return move_to(x, y);
  path_is_rect_ = false;
  path_.verbs.push_back(PathVerb::LineTo);
  path_.points.push_back({x, y});
}

void Interpreter::curve_to(float x1, float y1, float x2, float y2, float x3, float y3) {
  // Tested once for the whole segment: a curve begun one point below the limit ends two points
  // above it, so the limit bounds growth rather than the exact size.
  if (path_.points.size() >= limits::kMaxPathPoints) return;
  // Without a current point, the first control point also serves as the start.
  if (path_.points.empty()) move_to(x1, y1);
  path_is_rect_ = false;
  path_.verbs.push_back(PathVerb::CubicTo);
  path_.points.insert(path_.points.end(), {{x1, y1}, {x2, y2}, {x3, y3}});
}

// The v operator takes the current point as its first control point, so it does nothing when there
// is none.
void Interpreter::curve_to_v(float x2, float y2, float x3, float y3) {
  if (path_.points.empty()) return;
  const Point current = path_.points.back();
  curve_to(static_cast<float>(current.x), static_cast<float>(current.y), x2, y2, x3, y3);
}

void Interpreter::curve_to_y(float x1, float y1, float x3, float y3) {
  // The y operator's end point doubles as the second control point.
  curve_to(x1, y1, x3, y3, x3, y3);
}

void Interpreter::close_path() {
  // Repeated closes add nothing, so they can't grow the verb list, which has no limit of its own.
  if (path_.verbs.empty() || path_.verbs.back() == PathVerb::Close) return;
  path_.verbs.push_back(PathVerb::Close);
}

void Interpreter::rectangle(float x, float y, float w, float h) {
  if (path_.points.size() >= limits::kMaxPathPoints) return;
  const bool first = path_.empty();
  // Five verbs go with four points, because Close carries none. Code that walks both lists must
  // not advance the points on a Close.
  path_.verbs.insert(path_.verbs.end(), {PathVerb::MoveTo, PathVerb::LineTo, PathVerb::LineTo,
                                         PathVerb::LineTo, PathVerb::Close});
  path_.points.insert(path_.points.end(), {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
  // True only while the path is exactly one rectangle: a second one finds the path non-empty and
  // sets this to false, as does any later segment.
  path_is_rect_ = first;
}

PaintRecord Interpreter::paint_record(bool stroke) const {
  const GraphicsState& gs = state();
  PaintRecord record;
  record.ctm = gs.ctm;
  // Points into the live graphics state instead of copying the colour, so a record must be used
  // before that state changes or is popped.
  record.paint = stroke ? &gs.stroke : &gs.fill;
  record.alpha = stroke ? gs.stroke_alpha : gs.fill_alpha;
  record.soft_mask = gs.soft_mask;
  record.blend_mode = gs.blend_mode;
  record.overprint = stroke ? gs.overprint_stroke : gs.overprint_fill;
  record.overprint_mode = gs.overprint_mode;
  record.alpha_is_shape = gs.alpha_is_shape;
  return record;
}

// One painting operator counts as one drawing call, even when a flat fill with a stroke reaches
// the device as two draw_path calls.
void Interpreter::deliver_fill_and_stroke(bool fill, FillRule fill_rule, bool stroke) {
  ++drawing_calls_;
  if (fill) {
    // The box includes curve control points, so a curve with controls off its line isn't taken for
    // flat even if its outline encloses almost nothing.
    auto box = control_box(path_);
    const bool degenerate =
        box && (std::abs(static_cast<float>(box->x1 - box->x0)) <= kDegenerateExtent ||
                std::abs(static_cast<float>(box->y1 - box->y0)) <= kDegenerateExtent);
    if (degenerate) {
      // A fill with no area still marks the page in print: it becomes a hairline along the
      // diagonal of its box, painted with the fill's paint.
      Path line;
      line.verbs = {PathVerb::MoveTo, PathVerb::LineTo};
      line.points = {{box->x0, box->y0}, {box->x1, box->y1}};
      StrokeState hairline;
      hairline.line_width = 0.001f;
      hairline.miter_limit = 10;
      hairline.line_cap = LineCap::Butt;
      hairline.line_join = LineJoin::Bevel;
      DrawPath draw;
      draw.path = &line;
      // The fill's record goes in the stroke slot, which gives the hairline the fill's colour,
      // alpha and overprint setting. The path and style it is drawn with are locals, valid only
      // during this call.
      draw.stroke = paint_record(false);
      draw.stroke_style = &hairline;
      device_.draw_path(draw);
      // The fill is done, so only a requested stroke remains for the draw below.
      fill = false;
    }
  }
  if (!fill && !stroke) return;
  DrawPath draw;
  draw.path = &path_;
  if (fill) {
    draw.fill = paint_record(false);
    draw.fill_rule = fill_rule;
  }
  if (stroke) {
    draw.stroke = paint_record(true);
    draw.stroke_style = &state().stroke_style;
  }
  device_.draw_path(draw);
}

void Interpreter::paint_path(Paint paint, FillRule fill_rule, bool close) {
  if (close) close_path();
  const bool fill = paint == Paint::Fill || paint == Paint::FillStroke;
  const bool stroke = paint == Paint::Stroke || paint == Paint::FillStroke;
  // Hidden content skips only the drawing. Its clip must still take effect, because the clip lasts
  // until the enclosing Q and may shape visible content that follows.
  if (!path_.empty() && (fill || stroke) && !hidden())
    deliver_fill_and_stroke(fill, fill_rule, stroke);
  // Comes after the drawing, since W and W* don't clip the path they are given with, and before
  // the clear, since the clip needs the points.
  apply_pending_clip();
  path_.clear();
  path_is_rect_ = false;
}

// Only notes the rule; the clip takes effect at the next paint_path, including one that paints
// nothing.
void Interpreter::clip_path(FillRule fill_rule) { pending_clip_ = fill_rule; }

void Interpreter::apply_pending_clip() {
  if (!pending_clip_) return;
  const FillRule rule = *pending_clip_;
  // Cleared before the empty test, so a clip requested on an empty path doesn't carry over to the
  // next path.
  pending_clip_.reset();
  if (path_.empty()) return;
  // Uses the transform in force at painting time for the whole path.
  push_clip_level(transform_path(path_, state().ctm), rule);
}

// Adds exactly one entry to level_flags_ on either way out, which restore depends on. Bounds are
// tracked even for a device that takes no clips.
void Interpreter::push_clip_level(const Path& device_path, FillRule fill_rule) {
  const Rect bounds = clip_bounds_.empty() ? Rect{0, 0, 1, 1} : clip_bounds_.back();
  Rect box;
  if (auto rect = axis_aligned_rect(device_path)) {
    // A rectangle that covers the current bounds changes nothing.
    if (rect->x0 <= bounds.x0 + kClipSlack && rect->y0 <= bounds.y0 + kClipSlack &&
        rect->x1 >= bounds.x1 - kClipSlack && rect->y1 >= bounds.y1 - kClipSlack) {
      // Still recorded, so the level count stays true, but false tells restore to pop nothing.
      level_flags_.push_back(false);
      return;
    }
    box = *rect;
    // With a single plain rectangle both fill rules give the same area, so the caller's rule isn't
    // needed.
    if (traits_.clips) device_.push_clip(rectangle_path(*rect), FillRule::NonZero);
  } else {
    auto tight = tight_bounds(device_path);
    box = tight.value_or(Rect{});
    if (traits_.clips) device_.push_clip(device_path, fill_rule);
  }
  // Holds this clip's own box, not its intersection with the outer one. The real clip lies inside
  // it, so a rectangle covering the box also covers the clip; at worst a redundant clip is sent.
  clip_bounds_.push_back(box);
  level_flags_.push_back(true);
}

// --- colour ---

ColorSpaceRef Interpreter::lookup_color_space(std::string_view name) const {
  ColorSpaceRef ref;
  // Device names are tested first, so a resource with the same name can't replace them.
  ref.device = device_from_name(name);
  if (ref.device != ColorSpaceRef::Device::None) return ref;
  Object space = resources().get("ColorSpace").get(name).resolve();
  // A resource may simply name a device space, for example CS0 standing for DeviceRGB; it is then
  // treated like the device space itself.
  if (auto alias = space.as_name()) {
    ref.device = device_from_name(*alias);
    if (ref.device != ColorSpaceRef::Device::None) return ref;
  }
  ref.device = ColorSpaceRef::Device::None;
  // In an array such as [Pattern DeviceRGB] the object is kept too, because its second element is
  // the space for uncoloured patterns.
  if (space.is_array() && space.at(0).is_name("Pattern"))
    ref.device = ColorSpaceRef::Device::Pattern;
  ref.object = std::move(space);
  return ref;
}

void Interpreter::set_color_space(bool stroke, std::string_view name) {
  ColorState& color = stroke ? mutable_state().stroke : mutable_state().fill;
  color.space = lookup_color_space(name);
  // Must follow the assignment of the space, from which the component count and starting values
  // are taken.
  detail::set_initial_color(color);
}

void Interpreter::set_color(bool stroke, const float* components, int count) {
  ColorState& color = stroke ? mutable_state().stroke : mutable_state().fill;
  bool lost = color_operator_lost_;
  // Declared out here because components may point into it until the copies below are done.
  std::optional<std::vector<float>> recovered;
  if (operands_overflowed_) {
    // The parser keeps 32 numbers, so a longer list arrives cut. With 40 operands the reader
    // expects the last 40 % 33 = 7, finds the operator whose tail equals the numbers given, and
    // returns its leading values.
    recovered = long_operands_->recover(
        stroke, std::span<const float>(components, static_cast<std::size_t>(std::max(count, 0))));
    if (recovered) {
      components = recovered->data();
      count = static_cast<int>(recovered->size());
    } else {
      lost = true;
    }
  }
  // Must come before the pattern test: resetting the space sends a lost colour down the plain
  // path, even if a pattern space was selected.
  if (lost) {
    // The space operator before this one, or this operator's own operands, never reached us:
    // the colour is in no space that can be described, and paints nothing.
    color.space = ColorSpaceRef{ColorSpaceRef::Device::None, Object()};
    color.pattern = Object();
  }
  // The selected pattern and the paint kind are left as they are.
  if (color.space.device == ColorSpaceRef::Device::Pattern) {
    // Components without a name set the colour of an uncoloured pattern.
    const int n = std::clamp(count, 0, static_cast<int>(limits::kMaxPaintComponents));
    std::copy_n(components, n, color.components.begin());
    color.count = static_cast<std::uint8_t>(n);
    return;
  }
  const int n = std::clamp(count, 0, static_cast<int>(limits::kMaxPaintComponents));
  color.kind = PaintKind::Color;
  std::copy_n(components, n, color.components.begin());
  // An operator without operands keeps the previous count and values.
  if (n > 0) color.count = static_cast<std::uint8_t>(n);
}

void Interpreter::set_pattern(bool stroke, std::string_view name, const float* components,
                              int count) {
  ColorState& color = stroke ? mutable_state().stroke : mutable_state().fill;
  Object pattern = resources().get("Pattern").get(name).resolve();
  color.pattern = pattern;
  // The pattern's Matrix is relative to the page's (or the running form's) space.
  Object m = pattern.get("Matrix");
  Affine matrix;
  if (m.is_array() && m.size() == 6) {
    // An element that isn't a number takes the identity matrix's value for its place: 1 0 0 1 0 0.
    matrix = Affine{m.at(0).as_number().value_or(1), m.at(1).as_number().value_or(0),
                    m.at(2).as_number().value_or(0), m.at(3).as_number().value_or(1),
                    m.at(4).as_number().value_or(0), m.at(5).as_number().value_or(0)};
  }
  // Uses the root transform rather than the current one, so a later cm moves the shape being
  // painted but not the pattern inside it.
  color.pattern_matrix = compose(matrix, root_transform());
  // Only type 2 is a shading; a missing or different type is handled as tiling.
  color.kind = pattern.get("PatternType").as_int().value_or(1) == 2 ? PaintKind::ShadingPattern
                                                                    : PaintKind::TilingPattern;
  const int n = std::clamp(count, 0, static_cast<int>(limits::kMaxPaintComponents));
  // Any components given are the colour for an uncoloured tiling pattern.
  if (components != nullptr) std::copy_n(components, n, color.components.begin());
  color.count = static_cast<std::uint8_t>(n);
}

// Sets space and colour in one step and drops any pattern, so it needs no space operator before
// it.
void Interpreter::set_device_color(bool stroke, ColorSpaceRef::Device device,
                                   const float* components, int count) {
  ColorState& color = stroke ? mutable_state().stroke : mutable_state().fill;
  color.space = ColorSpaceRef{device, Object()};
  color.kind = PaintKind::Color;
  color.pattern = Object();
  // Zeroed first, so components beyond those given don't keep values from the previous colour.
  color.components.fill(0.0f);
  const int n = std::clamp(count, 0, 4);
  std::copy_n(components, n, color.components.begin());
  color.count = static_cast<std::uint8_t>(n);
}

// --- text objects and marked content ---

void Interpreter::begin_marked_content(std::string_view tag, const Object& properties) {
  bool now_hidden = hidden();
  // Optional content is consulted only when nothing outside already hides this level, since an
  // inner group can't make hidden content visible again.
  if (!now_hidden && tag == "OC") now_hidden = optional_content_->hides(properties);
  // Content nested beyond the limit takes the visibility of the deepest stored level, even if its
  // own group is hidden.
  if (visibility_.size() >= limits::kMaxMarkedContentDepth) {
    ++ignored_marks_;
    return;
  }
  visibility_.push_back(now_hidden);
}

void Interpreter::end_marked_content() {
  // The ignored levels are the innermost, so they close first, as with ignored saves in restore.
  if (ignored_marks_ > 0) {
    --ignored_marks_;
    return;
  }
  // An EMC without its opener can't remove levels at or below the floor.
  if (visibility_.size() > visibility_floor_) visibility_.pop_back();
}

}  // namespace tunsel::platform::pdf
