// Parsed font programs from which the renderer draws hinted glyph outlines.
//
// A `GlyphFont` is made once per font and recording from the program bytes the interpreter
// holds for an embedded TrueType, OpenType or bare CFF font; every other font (Type 1,
// substitutes of fonts that embed nothing, Type 3) has none and is drawn from the outline the
// interpreter gives. Immutable once made and shared by glyph references, display items and
// the renderers' glyph outline caches; the hinted outlines drawn from it are kept beside it,
// for every renderer of the document to share.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tunsel/recorded_page.h"

namespace tunsel {

class HintedOutlines;

struct GlyphFont {
  // An OpenType or TrueType file: the font's own program, or the container built around a
  // bare CFF program.
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  FontKey font_key;
  bool cff = false;  // CFF or CFF2 outlines (cubic); false: TrueType glyf outlines
  // Hinted outlines drawn from `data` so far (thread-safe; glyph/hinted_outlines.h).
  std::shared_ptr<HintedOutlines> hinted;
};

// The GlyphFont of a program, or null when there is no program, it cannot be parsed, it is a
// bare CFF program of more than 65535 glyphs, or its outlines are of another kind. The bytes
// are shared, not copied, unless a container has to be built.
std::shared_ptr<const GlyphFont> load_glyph_font(
    std::shared_ptr<const std::vector<std::uint8_t>> program, FontKey font_key);

// The minimal OpenType container around a bare CFF program of `glyphs` glyphs: tables "CFF ",
// "head", "hhea", "hmtx" (every advance 1000) and "maxp", each padded to 4 bytes.
std::vector<std::uint8_t> cff_opentype_container(std::span<const std::uint8_t> cff,
                                                 std::uint16_t glyphs);

}  // namespace tunsel
