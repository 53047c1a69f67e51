// The marks of a sheet side: crop marks, and the lines and rectangles they are drawn with.
#include "pdf_objects.h"
#include "tunsel-pdf/impose/sheet_writer.h"

namespace tunsel::pdf::impose {

using namespace detail;

// Takes millimetres from the top left with y downwards and emits points from the bottom left with
// y upwards. A box at y 10 with height 5 gets its lower edge 15 mm below the top of the sheet. The
// fill colour is whatever the caller has set.
void fill_rect(double sheet_height_pt, std::vector<ContentOperation>& operations, double x_mm,
               double y_mm, double width_mm, double height_mm) {
  const double k = kImposePointsPerMm;
  operations.push_back(
      op("re", {x_mm * k, sheet_height_pt - (y_mm + height_mm) * k, width_mm * k, height_mm * k}));
  operations.push_back(op("f"));
}

// Unlike fill_rect, this takes points in PDF's own upward coordinates. Line width and stroke
// colour come from the caller.
void write_cut_line(std::vector<ContentOperation>& operations, double x1, double y1, double x2,
                    double y2) {
  operations.push_back(op("m", {x1, y1}));
  operations.push_back(op("l", {x2, y2}));
  operations.push_back(op("S"));
}

void draw_crop_marks(std::vector<ContentOperation>& ops, const ImpositionJob& job,
                     std::span<const ItemPlacement> items) {
  const double near = job.crop_mark_near_pt, far = job.crop_mark_far_pt;
  // Guards the unsigned subtraction, which would wrap to a huge number for zero columns.
  const std::uint64_t last_column = job.columns > 0 ? job.columns - 1 : 0;
  const std::uint64_t last_row = job.rows > 0 ? job.rows - 1 : 0;
  // Each mark starts near points away from the corner and ends far points away, leaving the trim
  // edge clear. With near 3 and far 12, an edge at y 100 gives a line from 97 to 88.
  const auto down = [&](double x, double y) { write_cut_line(ops, x, y - near, x, y - far); };
  const auto up = [&](double x, double y) { write_cut_line(ops, x, y + near, x, y + far); };
  const auto left = [&](double x, double y) { write_cut_line(ops, x - near, y, x - far, y); };
  const auto right = [&](double x, double y) { write_cut_line(ops, x + near, y, x + far, y); };
  for (const ItemPlacement& item : items) {
    // Only the outside of the grid is marked, at both ends of each outer item edge. Row 0 is the
    // bottom row, so its marks point down. In a grid of one column or one row, the same item
    // counts as both first and last.
    if (item.column == 0) {
      if (item.row == 0) down(item.x0, item.y0);
      if (item.row == last_row) up(item.x0, item.y1);
      left(item.x0, item.y0);
      left(item.x0, item.y1);
    }
    if (item.column == last_column) {
      if (item.row == 0) down(item.x1, item.y0);
      if (item.row == last_row) up(item.x1, item.y1);
      right(item.x1, item.y0);
      right(item.x1, item.y1);
    }
    if (item.row == 0) {
      down(item.x0, item.y0);
      down(item.x1, item.y0);
    }
    if (item.row == last_row) {
      up(item.x0, item.y1);
      up(item.x1, item.y1);
    }
  }
}

}  // namespace tunsel::pdf::impose
