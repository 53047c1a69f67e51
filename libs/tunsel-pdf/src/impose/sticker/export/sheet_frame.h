// The page every file of a packed sheet shares: the export box, grown to hold the OPOS marks
// with their clearance and the manual cut marks. Sheet points map to the page with y flipped.
#pragma once

#include <expected>
#include <string>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/impose/sticker/packing.h"

namespace tunsel::pdf::impose::detail {

struct SheetFrame {
  double min_x = 0;  // mm
  double min_y = 0;  // mm
  double width = 0;  // points
  double height = 0;

  // A sheet point (mm) on the page (points).
  Point at(double x_mm, double y_mm) const;
};

// The frame, or "Sticker sheet {n} has coordinates that are not finite numbers." when a length
// of the sheet would put NaN or infinity into a content stream or MediaBox.
std::expected<SheetFrame, std::string> sheet_frame(const PackedSheet& sheet);

// True when every coordinate a writer puts on the page from this sheet is finite.
bool sheet_is_finite(const PackedSheet& sheet);

}  // namespace tunsel::pdf::impose::detail
