/*
 * Records shown text and clips in memory instead of painting them. Glyph outlines and matrices
 * stay in user space, since the glyph transform leaves out the CTM, while clip paths arrive in
 * device space. Records accumulate across calls until a reset.
 */
#include "platform/pdf/rewrite_device.h"

#include "platform/pdf/interpreter.h"

namespace tunsel::platform::pdf {
namespace {

Rect font_bbox_of(const Object& font) {
  const Object bbox = font.get("FontBBox");
  if (!bbox.is_array() || bbox.size() != 4) return {};
  double box[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto v = bbox.at(i).as_number();
    if (!v) return {};
    box[i] = *v;
  }
  return Rect{box[0], box[1], box[2], box[3]};
}

}  // namespace

DeviceTraits RewriteDevice::traits() const {
  DeviceTraits traits;
  // Without this trait the interpreter skips show_text for mode Clip, and those glyphs would go
  // unrecorded.
  traits.clip_only_text = true;
  return traits;
}

void RewriteDevice::show_text(const ShowText& text) {
  ++text_runs;
  for (const ShownGlyph& glyph : *text.glyphs) {
    GlyphRecord record;
    record.mode = text.render_mode;
    if (glyph.font->type3()) {
      record.type3 = true;
      // Cancels the 0.001 scale inside glyph.transform: with a 0.001 font matrix at size 12, 500
      // glyph units give 500 * 1000 * 0.001 * 0.001 * 12 = 6.
      const Affine em{1000, 0, 0, 1000, 0, 0};
      record.glyph_matrix = compose(em, compose(glyph.font->font_matrix(), glyph.transform));
      record.font_bbox = font_bbox_of(glyph.font->dict());
      if (text.interpreter != nullptr) {
        if (auto procedure = text.interpreter->type3_procedure(glyph, text.resources))
          record.procedure = procedure->stream.id();
      }
      record.font = glyph.font->dict().id();
    } else {
      record.outline = transform_path(glyph.font->glyph_outline(glyph.glyph_id), glyph.transform);
    }
    glyphs.push_back(std::move(record));
  }
}

void RewriteDevice::push_clip(const Path& device_path, FillRule fill_rule) {
  clips.push_back(ClipRecord{device_path, fill_rule});
}

void RewriteDevice::reset() {
  glyphs.clear();
  clips.clear();
  text_runs = 0;
}

}  // namespace tunsel::platform::pdf
