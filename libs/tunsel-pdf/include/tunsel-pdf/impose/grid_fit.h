// The item grid that each way of fitting (free grid, factory job, finishing plan) returns.
#pragma once

#include <cstdint>
#include <vector>

namespace tunsel::pdf::impose {

// All lengths in millimetres.
struct GridFit {
  std::vector<double> column_spacings_mm;  // gutter after column k, columns - 1 entries
  std::vector<double> row_spacings_mm;     // gutter after row k, rows - 1 entries
  double sheet_width_mm = 0;               // the sheet as placed
  double sheet_height_mm = 0;
  double item_width_mm = 0;  // the finished item as placed
  double item_height_mm = 0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  double bleed_mm = 0;         // after resolution by the bleed type
  bool items_rotated = false;  // artwork placed turned by a quarter
};

}  // namespace tunsel::pdf::impose
