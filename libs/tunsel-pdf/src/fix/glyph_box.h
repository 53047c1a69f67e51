// The box of a Type 3 glyph's form: the font's FontBBox when it has an area; otherwise the box
// the glyph's d1 gives; otherwise the extent that the procedure paints. A glyph is never
// clipped by a box the font does not give.
#pragma once

#include <array>
#include <string_view>

#include "platform/geometry/geometry.h"

namespace tunsel::pdf::fix {

// `content` is the glyph procedure's (rewritten) content, in glyph space.
Rect glyph_box(const Rect& font_bbox, std::string_view content);

}  // namespace tunsel::pdf::fix
