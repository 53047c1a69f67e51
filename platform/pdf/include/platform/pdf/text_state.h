// The text state of the graphics state (saved and restored with q / Q).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/geometry/path_ops.h"

namespace tunsel::platform::pdf {

class LoadedFont;  // platform/pdf/text.h
using SharedFont = std::shared_ptr<const LoadedFont>;

// The Tr operator's modes: how shown glyphs paint, and whether their outlines join the clip
// that ET sets (the four Clip modes).
enum class TextRenderMode : std::uint8_t {
  Fill = 0,
  Stroke,
  FillStroke,
  Invisible,
  FillClip,
  StrokeClip,
  FillStrokeClip,
  Clip,
};

struct TextState {
  float char_space = 0;                               // Tc
  float word_space = 0;                               // Tw
  float scale = 1;                                    // Tz / 100
  float leading = 0;                                  // TL
  float size = 0;                                     // Tf size
  float rise = 0;                                     // Ts
  TextRenderMode render_mode = TextRenderMode::Fill;  // Tr
  SharedFont font;                                    // Tf font; null before the first Tf
  Path pending_clip;  // clip-mode glyph outlines in user space, set as a clip at ET
};

}  // namespace tunsel::platform::pdf
