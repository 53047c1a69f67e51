// The result of recording one page. Owned by its caller, moved between threads as a whole
// and never changed after recording; render workers read it concurrently without locks.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "tunsel/colorant.h"
#include "tunsel/display_list.h"
#include "tunsel/font_key.h"
#include "tunsel/record_warning.h"

namespace tunsel {

struct FontTextBounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // union of the page-space boxes of the font's glyphs
  std::uint64_t glyphs = 0;
};

struct RecordedPage {
  ColorantTable colorants;
  DisplayList display_list;
  double width_pt = 0;  // visible box × UserUnit, after rotation
  double height_pt = 0;
  RecordWarningSet warnings;
  // Filled only when the caller asks for text collection.
  std::unordered_map<FontKey, FontTextBounds, FontKeyHash> text_bounds_by_font;
};

}  // namespace tunsel
