/*
 * Works out how many items fit on a sheet and in which orientation. fit_free_grid validates the
 * request, settles bleed, gutters and clearance, then tries the allowed sheet and item
 * orientations and keeps the one with the most positions. Counts come from the request, from
 * count_fitting, or from the fixed two-up booklet grid, and run_length then checks that the grid
 * fits. Failures are returned as upper-case code strings, or as the error of the spacing parser.
 */
#include "tunsel-pdf/impose/free_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {
namespace {

// Absorbs floating-point rounding, so that items which exactly fill the sheet are not refused.
constexpr double kFitTolerance = 1e-9;
// The least space kept free along an axis, both edges taken together.
constexpr double kMinimumClearanceMm = 8.0;

// Gutter after item k: entry k, or the last entry past the list.
double gutter_at(std::span<const double> gutters, std::uint64_t k) {
  // The list must not be empty, as back() would then be undefined. With {5, 10} the gutters run 5,
  // 10, 10 and so on.
  return k < gutters.size() ? gutters[k] : gutters.back();
}

// n items and the n - 1 gutters between them.
double run_length(double item, std::span<const double> gutters, std::uint64_t n) {
  double total = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    total += item;
    if (k + 1 < n) total += gutter_at(gutters, k);
  }
  return total;
}

// The most items (with their gutters) that fit in `room`, counted one at a time; stops one
// past the per-side limit so that a tiny item on a large sheet cannot run for ever.
std::uint64_t count_fitting(double item, std::span<const double> gutters, double room) {
  std::uint64_t n = 0;
  // total is the length that n + 1 items would need. For 90 mm items, 5 mm gutters and 289 mm of
  // room it goes 90, 185, 280, 375, so the loop ends with n = 3. An item larger than the room
  // gives 0.
  double total = item;
  while (total <= room + kFitTolerance && n <= limits::kMaxItemsPerSide) {
    total += gutter_at(gutters, n) + item;
    ++n;
  }
  return n;
}

std::vector<double> gutter_list(std::span<const double> gutters, std::uint64_t count) {
  std::vector<double> out;
  // A count of zero must not reach the subtraction, which would wrap to a huge value.
  out.reserve(count > 0 ? count - 1 : 0);
  for (std::uint64_t k = 0; k + 1 < count; ++k) out.push_back(gutter_at(gutters, k));
  return out;
}

}  // namespace

bool is_valid_size_mm(double value) {
  return std::isfinite(value) && value > 0 && value <= limits::kMaxLengthMm;
}

bool is_valid_bleed_mm(double value) {
  return std::isfinite(value) && value >= 0 && value <= limits::kMaxLengthMm;
}

// The fixed types ignore the given bleed. The last two listed types take zero to mean 3 mm and use
// other values as given.
double resolve_bleed_mm(BleedType bleed_type, double bleed) {
  switch (bleed_type) {
    case BleedType::NoBleed: return 0.0;
    case BleedType::BleedIncluded: return bleed;
    case BleedType::OnePointFiveMmScale: return 1.5;
    case BleedType::TwoMmMirror: return 2.0;
    case BleedType::DifferentialDiffusion:
    case BleedType::ContentAwareFast: return bleed == 0 ? 3.0 : bleed;
  }
  return bleed;
}

std::expected<GridFit, std::string> fit_free_grid(const ImpositionDataInput& request) {
  auto fail = [](const char* code) { return std::unexpected(std::string(code)); };
  const double sheet_w = request.custom_sheet_size_width;
  const double sheet_h = request.custom_sheet_size_height;
  const double item_w = request.custom_item_size_width;
  const double item_h = request.custom_item_size_height;
  if (!is_valid_size_mm(sheet_w) || !is_valid_size_mm(sheet_h) || !is_valid_size_mm(item_w) ||
      !is_valid_size_mm(item_h)) {
    return fail("IMPOSITION_INVALID_DIMENSIONS");
  }
  // The raw value is checked even for types that ignore it, so a negative bleed is refused with
  // NoBleed as well.
  if (!is_valid_bleed_mm(request.bleed)) return fail("IMPOSITION_INVALID_BLEED");
  const double bleed = resolve_bleed_mm(request.bleed_type, request.bleed);

  // Automatic spacing leaves this single zero, meaning items that touch; a parsed list replaces
  // it.
  std::vector<double> column_gutters{0.0};
  std::vector<double> row_gutters{0.0};
  if (!request.automatic_spacing_horizontal) {
    auto list = parse_spacing_list(request.spacing_horizontal);
    if (!list) return std::unexpected(list.error());
    column_gutters = std::move(*list);
  }
  if (!request.automatic_spacing_vertical) {
    auto list = parse_spacing_list(request.spacing_vertical);
    if (!list) return std::unexpected(list.error());
    row_gutters = std::move(*list);
  }

  const double crop_allowance = request.crop_marks ? kCropMarkAllowanceMm : 0.0;
  // Covers both edges: without crop marks, a 3 mm bleed needs 6 and is raised to 8, while a 5 mm
  // bleed gives 10.
  const double clearance = std::max(2 * std::max(bleed, crop_allowance), kMinimumClearanceMm);

  std::vector<std::pair<double, double>> sheets;
  if (request.automatic_sheet_orientation) {
    // The upright sheet goes first and so wins when both orientations hold equally many items.
    sheets.emplace_back(std::min(sheet_w, sheet_h), std::max(sheet_w, sheet_h));
    sheets.emplace_back(std::max(sheet_w, sheet_h), std::min(sheet_w, sheet_h));
  } else {
    sheets.emplace_back(sheet_w, sheet_h);
  }
  std::vector<std::pair<double, double>> items{{item_w, item_h}};
  if (request.automatic_item_orientation) items.emplace_back(item_h, item_w);

  const bool booklet = request.layout == LayoutMode::Booklet;
  const bool auto_columns = request.automatic_number_of_horizontal_items;
  const bool auto_rows = request.automatic_number_of_vertical_items;
  // A given count of zero is treated as one.
  const std::uint64_t given_columns = std::max<std::uint64_t>(request.num_items_horizontal, 1);
  const std::uint64_t given_rows = std::max<std::uint64_t>(request.num_items_vertical, 1);
  // Given counts are used as they stand: refuse counts past the limit before any loop or list
  // depends on them.
  if (!booklet &&
      ((!auto_columns && given_columns > limits::kMaxItemsPerSide) ||
       (!auto_rows && given_rows > limits::kMaxItemsPerSide) ||
       (!auto_columns && !auto_rows && given_columns * given_rows > limits::kMaxItemsPerSide))) {
    return fail("IMPOSITION_TOO_MANY_ITEMS");
  }
  const bool top_binding = request.binding_edge == "TOP" || request.binding_edge == "BOTTOM";
  const std::uint64_t booklet_columns = top_binding ? 1 : 2;
  const std::uint64_t booklet_rows = top_binding ? 2 : 1;

  struct Kept {
    double sheet_w, sheet_h, item_w, item_h;
    std::uint64_t columns, rows;
  };
  std::optional<Kept> kept;
  for (const auto& [W, H] : sheets) {
    for (const auto& [w, h] : items) {
      std::uint64_t n = 0, m = 0;
      if (booklet) {
        // A count given by the user must agree with the booklet grid. If it does not, no
        // orientation is kept and the booklet error is returned.
        if ((!auto_columns && given_columns != booklet_columns) ||
            (!auto_rows && given_rows != booklet_rows)) {
          continue;
        }
        n = booklet_columns;
        m = booklet_rows;
      } else {
        n = auto_columns ? count_fitting(w, column_gutters, W - clearance) : given_columns;
        m = auto_rows ? count_fitting(h, row_gutters, H - clearance) : given_rows;
        if (n == 0 || m == 0) continue;
        // Both counts are at most one past the limit here, so the product cannot overflow.
        if (n > limits::kMaxItemsPerSide || m > limits::kMaxItemsPerSide ||
            n * m > limits::kMaxItemsPerSide) {
          // Ends the whole search, even if another orientation would stay within the limit.
          return fail("IMPOSITION_TOO_MANY_ITEMS");
        }
      }
      // Clearance is charged only where the count is automatic. Three touching 70 mm items given
      // by hand fill a 210 mm sheet, whereas automatic counting has 202 mm of room and finds two.
      const double width = run_length(w, column_gutters, n) + (auto_columns ? clearance : 0.0);
      const double height = run_length(h, row_gutters, m) + (auto_rows ? clearance : 0.0);
      if (width > W + kFitTolerance || height > H + kFitTolerance) continue;
      // The strict comparison keeps the earlier candidate on a tie, so the item as given is
      // preferred to the turned one. Booklet grids always hold two, so their first fit stays.
      if (!kept || n * m > kept->columns * kept->rows) kept = Kept{W, H, w, h, n, m};
    }
  }
  if (!kept) return fail(booklet ? "IMPOSITION_BOOKLET_GRID" : "IMPOSITION_LAYOUT_DOES_NOT_FIT");

  GridFit fit;
  fit.column_spacings_mm = gutter_list(column_gutters, kept->columns);
  fit.row_spacings_mm = gutter_list(row_gutters, kept->rows);
  fit.sheet_width_mm = kept->sheet_w;
  fit.sheet_height_mm = kept->sheet_h;
  fit.item_width_mm = kept->item_w;
  fit.item_height_mm = kept->item_h;
  fit.columns = kept->columns;
  fit.rows = kept->rows;
  fit.bleed_mm = bleed;
  // Compared with the requested size, so this reports a turned item and not a turned sheet.
  fit.items_rotated = kept->item_w != item_w || kept->item_h != item_h;
  return fit;
}

}  // namespace tunsel::pdf::impose
