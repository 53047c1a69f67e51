// Text state, text positioning and text showing of the interpreter.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "platform/pdf/interpreter.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

// True when the outline draws something: a segment besides move-to and close.
bool draws(const Path& path) {
  return std::any_of(path.verbs.begin(), path.verbs.end(),
                     [](PathVerb v) { return v == PathVerb::LineTo || v == PathVerb::CubicTo; });
}

}  // namespace

void Interpreter::set_char_space(float v) { mutable_state().text.char_space = v; }
void Interpreter::set_word_space(float v) { mutable_state().text.word_space = v; }
void Interpreter::set_text_scale(float percent) { mutable_state().text.scale = percent / 100.0f; }
void Interpreter::set_leading(float v) { mutable_state().text.leading = v; }
void Interpreter::set_text_rise(float v) { mutable_state().text.rise = v; }
void Interpreter::set_render_mode(int mode) {
  // Modes outside 0..7 are invalid; they show like mode 0.
  mutable_state().text.render_mode = static_cast<TextRenderMode>(mode >= 0 && mode <= 7 ? mode : 0);
}

void Interpreter::set_font(std::string_view name, void* font_desc, float size) {
  TextState& text = mutable_state().text;
  text.size = size;
  // A font met before is found without a handle: a page sets its fonts thousands of times.
  if (font_desc != nullptr) {
    if (auto it = fonts_.find(resources().identity_at("Font", name)); it != fonts_.end()) {
      text.font = it->second;
      return;
    }
  }
  Object dict = resources().get("Font").get(name);
  if (font_desc == nullptr || !dict.resolve().is_dict()) {
    text.font = nullptr;  // nothing shows until the next usable Tf
    return;
  }
  const void* key = dict.resolve().identity();
  auto it = fonts_.find(key);
  if (it == fonts_.end()) it = fonts_.emplace(key, LoadedFont::adopt(font_desc, dict)).first;
  text.font = it->second;
}

void Interpreter::move_text(float tx, float ty) {
  line_matrix_ = compose(translation(tx, ty), line_matrix_);
  text_matrix_ = line_matrix_;
}

void Interpreter::move_text_set_leading(float tx, float ty) {
  mutable_state().text.leading = -ty;
  move_text(tx, ty);
}

void Interpreter::set_text_matrix(const Affine& m) {
  text_matrix_ = m;
  line_matrix_ = m;
}

void Interpreter::next_line() { move_text(0, -state().text.leading); }

void Interpreter::show_string(const unsigned char* s, std::size_t length) {
  show_codes(s, length);
  flush_text_batch();
}

void Interpreter::show_array(const Object& array) {
  const std::size_t size = array.size();
  const std::size_t n = std::min(size, limits::kMaxTextArrayElements);
  if (n < size) device_.work_budget_exceeded();
  const TextState& text = state().text;
  // Read a run at a time, with no handle per element; on the stack, since a Type 3 glyph
  // shows arrays of its own.
  std::array<Object::Item, 64> items;
  for (std::size_t first = 0; first < n;) {
    const std::size_t read =
        array.read_items(first, std::span(items).first(std::min(items.size(), n - first)));
    if (read == 0) break;
    first += read;
    for (const Object::Item& item : std::span(items).first(read)) {
      if (item.kind == Object::Item::Kind::String) {
        show_codes(reinterpret_cast<const unsigned char*>(item.bytes.data()), item.bytes.size());
      } else if (item.kind == Object::Item::Kind::Number) {
        const double d = -item.number * 0.001 * text.size;
        if (text.font && text.font->vertical())
          text_matrix_ = compose(translation(0, d), text_matrix_);
        else
          text_matrix_ = compose(translation(d * text.scale, 0), text_matrix_);
      }
    }
  }
  flush_text_batch();
}

void Interpreter::show_next_line(const unsigned char* s, std::size_t length) {
  next_line();
  show_string(s, length);
}

void Interpreter::show_spaced_next_line(float word_space, float char_space, const unsigned char* s,
                                        std::size_t length) {
  set_word_space(word_space);
  set_char_space(char_space);
  show_next_line(s, length);
}

void Interpreter::show_codes(const unsigned char* s, std::size_t length) {
  const TextState& text = state().text;
  const LoadedFont* font = text.font.get();
  if (font == nullptr || s == nullptr) return;
  const bool vertical = font->vertical();
  const bool show = !hidden();
  const unsigned char* end = s + length;
  while (s < end) {
    std::uint32_t code = 0;
    const std::size_t used = font->decode_code(s, end, code);
    s += used;
    const int cid = font->cid_of(code);
    if (cid >= 0) {
      Affine tsm{text.size * text.scale, 0, 0, text.size, 0, text.rise};
      double vx = 0, vy = 0, vw = 0;
      if (vertical) {
        font->vertical_metrics(cid, vx, vy, vw);
        tsm.e -= vx * std::fabs(text.size) * 0.001;
        tsm.f -= vy * text.size * 0.001;
      }
      if (show && batch_.size() >= limits::kMaxGlyphsPerBatch) {
        if (!batch_truncated_) device_.work_budget_exceeded();
        batch_truncated_ = true;
      } else if (show) {
        ShownGlyph glyph;
        glyph.font = text.font;
        glyph.code = code;
        glyph.glyph_id = font->type3() ? code : font->glyph_of(cid);
        glyph.text = font->unicode_text(cid);
        glyph.advance = static_cast<float>(font->advance(cid));
        glyph.transform = compose(Affine{0.001, 0, 0, 0.001, 0, 0}, compose(tsm, text_matrix_));
        batch_.push_back(std::move(glyph));
      }
      if (vertical) {
        const double ty = vw * 0.001 * text.size + text.char_space;
        text_matrix_ = compose(translation(0, ty), text_matrix_);
      } else {
        const double tx = (font->advance(cid) * 0.001 * text.size + text.char_space) * text.scale;
        text_matrix_ = compose(translation(tx, 0), text_matrix_);
      }
    }
    // Word spacing applies to the single-byte code 32 only.
    if (code == 32 && used == 1) {
      if (vertical)
        text_matrix_ = compose(translation(0, text.word_space), text_matrix_);
      else
        text_matrix_ = compose(translation(text.word_space * text.scale, 0), text_matrix_);
    }
  }
}

void Interpreter::flush_text_batch() {
  batch_truncated_ = false;
  if (batch_.empty()) return;
  ++drawing_calls_;
  TextState& text = mutable_state().text;
  const TextRenderMode mode = text.render_mode;
  if (mode >= TextRenderMode::FillClip) {
    // Clip modes: the outlines of outline glyphs join the pending clip in user space.
    for (const ShownGlyph& glyph : batch_) {
      if (glyph.font->type3()) continue;
      Path outline = glyph.font->glyph_outline(glyph.glyph_id);
      if (!draws(outline)) continue;
      if (text.pending_clip.points.size() + outline.points.size() > limits::kMaxTextClipPoints)
        break;
      Path user = transform_path(outline, glyph.transform);
      text.pending_clip.verbs.insert(text.pending_clip.verbs.end(), user.verbs.begin(),
                                     user.verbs.end());
      text.pending_clip.points.insert(text.pending_clip.points.end(), user.points.begin(),
                                      user.points.end());
    }
  }
  if (mode != TextRenderMode::Clip || traits_.clip_only_text) {
    ShowText show;
    show.glyphs = &batch_;
    show.render_mode = mode;
    show.fill = paint_record(false);
    show.stroke = paint_record(true);
    show.stroke_style = &state().stroke_style;
    // Only Type 3 glyphs read the resources (their procedures run with them): a handle for
    // every other show would count a reference to them for nothing.
    if (std::any_of(batch_.begin(), batch_.end(),
                    [](const ShownGlyph& glyph) { return glyph.font->type3(); })) {
      show.resources = resources();
    }
    show.interpreter = this;
    // The device may run glyph procedures that show text themselves: the batch is moved out
    // first so those runs start with an empty batch of their own.
    std::vector<ShownGlyph> glyphs = std::move(batch_);
    batch_.clear();
    show.glyphs = &glyphs;
    device_.show_text(show);
    glyphs.clear();
    if (batch_.empty()) batch_ = std::move(glyphs);  // keep the capacity
  }
  batch_.clear();
}

void Interpreter::begin_text() {
  text_matrix_ = Affine{};
  line_matrix_ = Affine{};
  device_.begin_text(state().text_knockout);
}

void Interpreter::end_text() {
  device_.end_text();
  TextState& text = mutable_state().text;
  if (text.pending_clip.empty()) return;
  Path clip = std::move(text.pending_clip);
  text.pending_clip.clear();
  push_clip_level(transform_path(clip, state().ctm), FillRule::NonZero);
}

}  // namespace tunsel::platform::pdf
