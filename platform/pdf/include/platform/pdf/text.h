// Shown glyphs of the content interpreter.
//
// A text-showing operator (Tj, TJ, ' and ") becomes one batch of `ShownGlyph`s, handed to the
// device's show_text call right after the operator with the paint of both sides and the text
// rendering mode. Glyph space has 1000 units to the em; every glyph carries the transform G
// from its glyph space to user space at its position. The fonts themselves are in font.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/font.h"
#include "platform/pdf/graphics_state.h"
#include "platform/pdf/object.h"
#include "platform/pdf/text_state.h"

namespace tunsel::platform::pdf {

struct ShownGlyph {
  SharedFont font;
  std::uint32_t glyph_id = 0;  // index in the font program (outline fonts)
  std::uint32_t code = 0;      // character code as shown
  std::string text;            // the code's Unicode text in UTF-8; empty when the font has none
  float advance = 0;           // horizontal advance in 1/1000 em (the font's width of the code)
  Affine transform;            // glyph space (1000 units per em) → user space
};

class Interpreter;

// The glyph procedure of a Type 3 glyph: its stream, the resources it runs with (its own, the
// font's, or those in force at the show operation) and whether it sets its own colours (d0)
// or paints with the text's colour (d1, or neither operator).
struct Type3Procedure {
  Object stream;
  Object resources;
  bool coloured = false;
  std::size_t bytes = 0;  // decoded size of the stream
};

// One text-showing operator's batch, with what the device needs to paint it. Valid for the
// duration of the call.
struct ShowText {
  const std::vector<ShownGlyph>* glyphs = nullptr;
  TextRenderMode render_mode = TextRenderMode::Fill;
  PaintRecord fill;
  PaintRecord stroke;
  const StrokeState* stroke_style = nullptr;
  Object resources;  // in force at the show operation, for Type 3 procedures: null without them
  Interpreter* interpreter = nullptr;  // runs Type 3 glyph procedures
};

}  // namespace tunsel::platform::pdf
