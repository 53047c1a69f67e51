#include "text_record.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/interpreter.h"
#include "record/fixed_paint_device.h"
#include "tunsel/limits.h"

namespace tunsel::record {
namespace {

SharedPath transformed(const Path& path, const Affine& m) {
  return std::make_shared<const Path>(transform_path(path, m));
}

bool draws(const Path& path) {
  for (PathVerb v : path.verbs)
    if (v != PathVerb::MoveTo && v != PathVerb::Close) return true;
  return false;
}

// Minimum and maximum that ignore a NaN operand (the other one wins).
double min_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

void add_text_bounds(RecordingContext& context, const FontKey& key, const Rect& box) {
  auto [it, fresh] = context.text_bounds_by_font.try_emplace(key);
  FontTextBounds& bounds = it->second;
  if (fresh) {
    bounds.x0 = box.x0;
    bounds.y0 = box.y0;
    bounds.x1 = box.x1;
    bounds.y1 = box.y1;
  }
  bounds.glyphs += 1;
  bounds.x0 = min_of(bounds.x0, box.x0);
  bounds.y0 = min_of(bounds.y0, box.y0);
  bounds.x1 = max_of(bounds.x1, box.x1);
  bounds.y1 = max_of(bounds.y1, box.y1);
}

void record_type3_glyph(PageRecorder& recorder, const platform::pdf::ShowText& text,
                        const platform::pdf::ShownGlyph& glyph,
                        const platform::pdf::PaintRecord& record) {
  RecordingContext& context = recorder.context();
  std::uint32_t& depth = recorder.nesting_depth();
  if (depth >= limits::kMaxGlyphProcedureDepth) {
    context.warnings.insert(RecordWarning::NestingTooDeep);
    return;
  }
  if (context.glyphs.procedures_run >= limits::kMaxGlyphProcedureRuns) {
    // A budget of the page, not a depth.
    context.warnings.insert(RecordWarning::ContentLimit);
    return;
  }
  if (text.interpreter == nullptr) return;
  auto procedure = text.interpreter->type3_procedure(glyph, text.resources);
  if (!procedure) return;
  if (procedure->bytes > limits::kMaxGlyphProcedureBytesPerPage - context.glyphs.procedure_bytes) {
    context.warnings.insert(RecordWarning::ContentLimit);
    return;
  }
  ++depth;
  ++context.glyphs.procedures_run;
  context.glyphs.procedure_bytes += procedure->bytes;
  if (procedure->coloured) {
    text.interpreter->run_type3_procedure(*procedure, glyph, recorder);
  } else if (record.paint != nullptr) {
    // Uncoloured: the procedure's paths and stencil masks paint with the text's colour or
    // pattern and alpha, whatever colours it sets.
    FixedPaintDevice device(recorder, *record.paint, record.alpha);
    text.interpreter->run_type3_procedure(*procedure, glyph, device);
  }
  --depth;
}

}  // namespace

std::shared_ptr<const GlyphRef> glyph_outline_path(const platform::pdf::ShownGlyph& glyph,
                                                   std::shared_ptr<const GlyphFont> font) {
  auto ref = std::make_shared<GlyphRef>();
  ref->outline = std::make_shared<const Path>(glyph.font->glyph_outline(glyph.glyph_id));
  ref->outline_bounds = tight_bounds(*ref->outline);
  ref->outline_measured = true;
  ref->font = std::move(font);
  ref->glyph_id = glyph.glyph_id;
  ref->font_key = font_key_of(glyph.font->identity());
  return ref;
}

namespace {

// The glyph's reference: the document's when a page before kept one, else outlined here (and
// kept for the pages after while the document's store has room).
std::shared_ptr<const GlyphRef> glyph_ref(RecordingContext& context,
                                          const platform::pdf::ShownGlyph& glyph,
                                          const GlyphKey& glyph_key) {
  SharedGlyphRefs* shared = context.document_glyphs;
  const FontKey& key = glyph_key.font;
  if (shared != nullptr) {
    if (auto ref = shared->find(glyph_key)) return ref;
  }
  GlyphCaches& caches = context.glyphs;
  auto font_it = caches.fonts.find(key);
  if (font_it == caches.fonts.end()) {
    std::optional<std::shared_ptr<const GlyphFont>> font;
    if (shared != nullptr) font = shared->find_font(key);
    if (!font) {
      font = load_glyph_font(glyph.font->program(), key);
      if (shared != nullptr) font = shared->keep_font(key, std::move(*font));
    }
    font_it = caches.fonts.emplace(key, std::move(*font)).first;
  }
  auto ref = glyph_outline_path(glyph, font_it->second);
  // An empty outline (a space, or a glyph the font could not outline) is not passed on: it
  // is cheap to ask for again, and a failure stays this page's own.
  if (shared == nullptr || ref->outline->points.empty()) return ref;
  return shared->keep(glyph_key, std::move(ref));
}

}  // namespace

void record_glyphs(PageRecorder& recorder, const platform::pdf::ShowText& text,
                   const platform::pdf::PaintRecord& record, GlyphPaintMode mode) {
  if (mode == GlyphPaintMode::Invisible || text.glyphs == nullptr) return;
  RecordingContext& context = recorder.context();
  GlyphCaches& caches = context.glyphs;
  const Affine ctm = record.ctm;
  for (const platform::pdf::ShownGlyph& glyph : *text.glyphs) {
    if (!glyph.font) continue;
    if (glyph.font->type3()) {
      record_type3_glyph(recorder, text, glyph, record);
      continue;
    }
    const FontKey key = font_key_of(glyph.font->identity());
    const GlyphKey glyph_key{key, glyph.glyph_id};
    auto ref_it = caches.refs.find(glyph_key);
    if (ref_it == caches.refs.end())
      ref_it = caches.refs.emplace(glyph_key, glyph_ref(context, glyph, glyph_key)).first;
    const std::shared_ptr<const GlyphRef>& ref = ref_it->second;

    const std::size_t before = recorder.current_items().size();
    if (mode == GlyphPaintMode::Fill) {
      const Affine t = compose(glyph.transform, record.ctm);
      recorder.push_fill_item(ref->outline, t, FillRule::NonZero, record, ref);
    } else if (text.stroke_style != nullptr && draws(*ref->outline)) {
      // A stroked glyph is a plain path in user space: the line width applies there. An
      // outline without a segment (a space) strokes nothing: a lone move-to paints no mark.
      recorder.push_stroke_item(transformed(*ref->outline, glyph.transform), ctm,
                                *text.stroke_style, record);
    }
    const auto& items = recorder.current_items();
    if (context.collect_text && !recorder.luminosity() && items.size() > before) {
      Rect box = items[before].bbox;
      for (std::size_t i = before + 1; i < items.size(); ++i) {
        box.x0 = min_of(box.x0, items[i].bbox.x0);
        box.y0 = min_of(box.y0, items[i].bbox.y0);
        box.x1 = max_of(box.x1, items[i].bbox.x1);
        box.y1 = max_of(box.y1, items[i].bbox.y1);
      }
      add_text_bounds(context, key, box);
    }
  }
}

void PageRecorder::show_text(const platform::pdf::ShowText& text) {
  if (text.glyphs == nullptr || text.glyphs->empty()) return;
  using Mode = platform::pdf::TextRenderMode;
  switch (text.render_mode) {
    case Mode::Fill:
    case Mode::FillClip: record_glyphs(*this, text, text.fill, GlyphPaintMode::Fill); break;
    case Mode::Stroke:
    case Mode::StrokeClip: record_glyphs(*this, text, text.stroke, GlyphPaintMode::Stroke); break;
    case Mode::FillStroke:
    case Mode::FillStrokeClip:
      record_glyphs(*this, text, text.fill, GlyphPaintMode::Fill);
      record_glyphs(*this, text, text.stroke, GlyphPaintMode::Stroke);
      break;
    default:  // invisible, clip only
      break;
  }
}

}  // namespace tunsel::record
