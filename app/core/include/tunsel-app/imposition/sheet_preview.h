// The scaled drawing of one press sheet of a setup: its size in pixels, the item positions and
// the AeroCut blocks, as the window paints them for the browser's thumbnails and preview.
#pragma once

#include <vector>

#include "tunsel-app/imposition/setup.h"

namespace tunsel::app {

struct PreviewRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const PreviewRect&, const PreviewRect&) = default;
};

struct SheetPreviewShape {
  float width = 0;  // px, the sheet scaled into the space given
  float height = 0;
  bool planned = false;             // false: the layout failed, an empty sheet
  std::vector<PreviewRect> slots;   // outlined in the fixed accent blue
  std::vector<PreviewRect> blocks;  // outlined in the foreground colour
};

// Plans the setup for four pages and scales its sheet into `width` × `height` px; a slot is
// never drawn smaller than 1 px.
SheetPreviewShape sheet_preview_shape(const Setup& setup, float width, float height);

}  // namespace tunsel::app
