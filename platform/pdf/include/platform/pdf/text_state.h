// The text state of the graphics state (saved and restored with q / Q).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/geometry/path_ops.h"

namespace tunsel::platform::pdf {

class LoadedFont;  // platform/pdf/text.h
using SharedFont = std::shared_ptr<const LoadedFont>;

struct TextState {
  float char_space = 0;          // Tc
  float word_space = 0;          // Tw
  float scale = 1;               // Tz / 100
  float leading = 0;             // TL
  float size = 0;                // Tf size
  float rise = 0;                // Ts
  std::uint8_t render_mode = 0;  // Tr, 0..7
  SharedFont font;               // Tf font; null before the first Tf
  Path pending_clip;         // clip-mode glyph outlines in user space, set as a clip at ET
};

}  // namespace tunsel::platform::pdf
