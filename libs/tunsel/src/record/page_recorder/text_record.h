// Recording of shown text: outline glyphs as glyph fills or outline strokes, Type 3 glyphs by
// their procedures, and the text bounds per font when the recording collects text.
#pragma once

#include <memory>
#include <vector>

#include "page_recorder.h"
#include "platform/pdf/text.h"

namespace tunsel::record {

enum class GlyphPaintMode : std::uint8_t { Fill, Stroke, Invisible };

// Records one batch with one paint (fill record for Fill, stroke record for Stroke).
void record_glyphs(PageRecorder& recorder, const platform::pdf::ShowText& text,
                   const platform::pdf::PaintRecord& record, GlyphPaintMode mode);

// The glyph reference of an outline glyph: its glyph-space outline and the font's GlyphFont.
std::shared_ptr<const GlyphRef> glyph_outline_path(const platform::pdf::ShownGlyph& glyph,
                                                   std::shared_ptr<const GlyphFont> font);

// The core library's key of a platform font identity.
inline FontKey font_key_of(const platform::pdf::FontIdentity& id) { return FontKey{id.lo, id.hi}; }

}  // namespace tunsel::record
