// Free-grid fitting: the items of a request without factory job or automatic finishing, laid
// out in the orientation and with the counts that hold the most items. Lengths in mm.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/impose/grid_fit.h"
#include "tunsel-pdf/impose/request.h"

namespace tunsel::pdf::impose {

// Allowance of crop marks around the grid, mm (17.7579 pt).
inline constexpr double kCropMarkAllowanceMm = 6.264582929109414;

// Fits the request on its sheet. Errors are codes: "IMPOSITION_INVALID_DIMENSIONS",
// "IMPOSITION_INVALID_BLEED", "IMPOSITION_INVALID_SPACING", "IMPOSITION_TOO_MANY_ITEMS",
// "IMPOSITION_LAYOUT_DOES_NOT_FIT" or "IMPOSITION_BOOKLET_GRID".
std::expected<GridFit, std::string> fit_free_grid(const ImpositionDataInput& request);

// A comma-separated gutter text: [0] when blank, else one finite value >= 0 per piece.
// Error: "IMPOSITION_INVALID_SPACING".
std::expected<std::vector<double>, std::string> parse_spacing_list(std::string_view text);

// One piece of a gutter text (trimmed here). Error: "IMPOSITION_INVALID_SPACING".
std::expected<double, std::string> parse_spacing_value(std::string_view piece);

// The bleed that `bleed_type` makes of the request's `bleed` (already validated).
double resolve_bleed_mm(BleedType bleed_type, double bleed);

// True for a finite length above 0 and within the accepted maximum.
bool is_valid_size_mm(double value);
// True for a finite bleed of 0 or more (minus zero passes) within the accepted maximum.
bool is_valid_bleed_mm(double value);

// Helpers shared with the factory-job check: Unicode white space trimmed from both ends, and a
// decimal number in the usual notation (optional sign, digits, fraction, exponent) or nothing.
std::string_view trim_unicode_space(std::string_view text);
std::optional<double> read_decimal(std::string_view text);

}  // namespace tunsel::pdf::impose
