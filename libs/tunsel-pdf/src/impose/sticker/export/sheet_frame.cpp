/*
 * Turns a packed sheet into the page rectangle its writers draw on and maps sheet millimetres to
 * page points. The sheet's coordinates are checked first, then the export box is widened around
 * the marks and scaled. The resulting frame keeps its corner in mm but its size in points, which
 * the mapping relies on.
 */
#include "impose/sticker/export/sheet_frame.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tunsel-pdf/impose/sticker/artwork.h"

namespace tunsel::pdf::impose::detail {

Point SheetFrame::at(double x_mm, double y_mm) const {
  // Sheet y grows downwards and page y upwards, so a point at min_y lands on the top edge, at y =
  // height.
  return {(x_mm - min_x) * kStickerPointsPerMm, height - (y_mm - min_y) * kStickerPointsPerMm};
}

bool sheet_is_finite(const PackedSheet& sheet) {
  auto finite = [](std::initializer_list<double> values) {
    return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
  };
  const Rect& e = sheet.export_box;
  if (!finite({e.x0, e.y0, e.x1, e.y1})) return false;
  for (const OposMark& m : sheet.opos_marks) {
    if (!finite({m.x_mm, m.y_mm, m.width_mm, m.height_mm, m.clearance_mm})) return false;
  }
  for (const CutMarkSegment& s : sheet.manual_cut_marks) {
    if (!finite({s.x1_mm, s.y1_mm, s.x2_mm, s.y2_mm})) return false;
  }
  for (const PartBounds& b : sheet.part_bounds) {
    if (!finite({b.bounds.x0, b.bounds.y0, b.bounds.x1, b.bounds.y1})) return false;
  }
  for (const StickerPlacement& p : sheet.placements) {
    if (!finite(
            {p.x_mm, p.y_mm, p.placed_width_mm, p.placed_height_mm, p.bleed_mm, p.cut_offset_mm})) {
      return false;
    }
  }
  return true;
}

std::expected<SheetFrame, std::string> sheet_frame(const PackedSheet& sheet) {
  if (!sheet_is_finite(sheet)) {
    return std::unexpected(fmt::format(
        "Sticker sheet {} has coordinates that are not finite numbers.", sheet.sheet_index + 1));
  }
  Rect r = sheet.export_box;
  for (const OposMark& m : sheet.opos_marks) {
    // Clearance counts on both sides: a mark at x 2, 5 wide with clearance 3, pushes the box out
    // to -1 and 10.
    r.x0 = std::min(r.x0, m.x_mm - m.clearance_mm);
    r.y0 = std::min(r.y0, m.y_mm - m.clearance_mm);
    r.x1 = std::max(r.x1, m.x_mm + m.width_mm + m.clearance_mm);
    r.y1 = std::max(r.y1, m.y_mm + m.height_mm + m.clearance_mm);
  }
  for (const CutMarkSegment& s : sheet.manual_cut_marks) {
    r.x0 = std::min({r.x0, s.x1_mm, s.x2_mm});
    r.y0 = std::min({r.y0, s.y1_mm, s.y2_mm});
    r.x1 = std::max({r.x1, s.x1_mm, s.x2_mm});
    r.y1 = std::max({r.y1, s.y1_mm, s.y2_mm});
  }
  SheetFrame f{r.x0, r.y0, (r.x1 - r.x0) * kStickerPointsPerMm,
               (r.y1 - r.y0) * kStickerPointsPerMm};
  // Finite coordinates can still overflow in the subtraction or the scaling, so the result is
  // tested again. The same test turns away a frame without positive width and height.
  if (!std::isfinite(f.width) || !std::isfinite(f.height) || !(f.width > 0) || !(f.height > 0)) {
    return std::unexpected(fmt::format(
        "Sticker sheet {} has coordinates that are not finite numbers.", sheet.sheet_index + 1));
  }
  return f;
}

}  // namespace tunsel::pdf::impose::detail
