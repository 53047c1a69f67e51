// The scaled drawing of one press sheet of a setup: its size in pixels, the item positions and
// the AeroCut blocks, as the window paints them for the browser's thumbnails and preview.
#pragma once

#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-app/imposition/setup.h"

namespace tunsel::app {

struct SheetPreviewShape {
  double width = 0;  // px, the sheet scaled into the space given
  double height = 0;
  bool planned = false;     // false: the layout failed, an empty sheet
  std::vector<Box> slots;   // outlined in the fixed accent blue
  std::vector<Box> blocks;  // outlined in the foreground colour
};

// Plans the setup for four pages and scales its sheet into `width` × `height` px; a slot is
// never drawn smaller than 1 px.
SheetPreviewShape sheet_preview_shape(const Setup& setup, float width, float height);

}  // namespace tunsel::app
