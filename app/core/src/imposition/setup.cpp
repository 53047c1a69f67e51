/*
 * Compares print setups and checks whether their values can be used. validate_setup tests the
 * plain numbers and codes in a fixed order and returns the message of the first failure, while
 * plan_setup runs the actual layout planner and passes on its verdict. The size checks have to
 * come before the position estimate, which divides by the item size.
 */
#include "tunsel-app/imposition/setup.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <tuple>

#include "tunsel-app/imposition/imposition_request.h"

namespace tunsel::app {
namespace {

bool same_selection(const std::optional<AeroCutSelection>& a,
                    const std::optional<AeroCutSelection>& b) {
  // Once both are known to be set or both unset, testing one of them is enough.
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->job == b->job && a->machine == b->machine && a->rotate_artwork == b->rotate_artwork;
}

// The length must also remain finite in points: 25.4 mm gives 72, but a value near the largest
// double overflows in the conversion and is refused.
bool positive_length(double mm) {
  if (!std::isfinite(mm) || !(mm > 0)) return false;
  const double pt = mm * 72.0 / 25.4;
  return std::isfinite(pt) && pt > 0;
}

bool zero_or_more(double mm) { return std::isfinite(mm) && mm >= 0; }

bool known_code(std::string_view code, std::span<const SetupCode> table) {
  return std::ranges::any_of(table, [&](const SetupCode& row) { return row.code == code; });
}

// ⌈larger sheet side ÷ smaller item side⌉, saturated just past the position limit: any count
// above it fails the check alike, and the quotient of extreme sizes does not fit an integer.
std::uint64_t estimated_count(const Setup& setup) {
  // Pairs the longest sheet side with the shortest item side, so it leans high for both
  // directions. A 450 × 320 sheet with 90 × 50 items gives 450 / 50 = 9.
  const double ratio =
      std::max(setup.sheet[0], setup.sheet[1]) / std::min(setup.item[0], setup.item[1]);
  // Written as a negated comparison so that a quotient that is not a number also takes the
  // saturated path and never reaches the cast.
  if (!(ratio <= static_cast<double>(kMaxPreviewPositions))) return kMaxPreviewPositions + 1;
  return static_cast<std::uint64_t>(std::ceil(ratio));
}

}  // namespace

// The fields are listed by hand. A field added to Setup has to be added here too, or setups that
// differ in it would compare as equal.
bool operator==(const Setup& a, const Setup& b) {
  auto fields = [](const Setup& s) {
    return std::tie(s.finishing, s.crosscut_gap, s.sheet, s.item, s.columns, s.rows, s.gutter,
                    s.bleed, s.bleed_type, s.layout, s.crop_marks, s.cut_mark, s.cut_mark_position,
                    s.rotate_items, s.duplex, s.short_edge, s.fit_source);
  };
  return fields(a) == fields(b) && same_selection(a.aero_cut, b.aero_cut);
}

Setup default_setup() { return Setup{}; }

std::expected<void, std::string> validate_setup(const Setup& setup) {
  for (const double mm : {setup.sheet[0], setup.sheet[1], setup.item[0], setup.item[1]}) {
    if (!positive_length(mm))
      return std::unexpected("Sheet and finished sizes must be positive numbers.");
  }
  for (const double mm : {setup.gutter[0], setup.gutter[1], setup.bleed}) {
    if (!zero_or_more(mm)) return std::unexpected("Bleed and gutters must be zero or more.");
  }
  // An unset count means Auto and does not equal zero, so it passes.
  if (setup.columns == 0u || setup.rows == 0u)
    return std::unexpected("Enter a positive grid count, or Auto.");
  if (const auto gap = setup.crosscut_gap) {
    // A gap of 0 or 2 passes, while 1.5 is refused.
    if (!zero_or_more(*gap) || (*gap != 0 && *gap < 2))
      return std::unexpected("Crosscut gap must be zero or at least 2 mm, or Auto.");
  }
  if (const auto position = setup.cut_mark_position) {
    if (!std::isfinite(*position) || !(*position > 0))
      return std::unexpected("Cut-mark Position must be a positive number, or Auto.");
  }
  if (!known_code(setup.layout, kLayoutCodes) || !known_code(setup.bleed_type, kBleedTypes))
    return std::unexpected("Unsupported layout or bleed type.");
  // Each factor is checked against the limit before multiplying, so given counts near 2^32
  // cannot wrap the product below it.
  const std::uint64_t estimate = estimated_count(setup);
  // Auto uses the same estimate in both directions, so the example of 9 counts as 81 positions.
  // With the limit of 10,000 from the message, 100 × 100 passes and 101 × 100 does not.
  const std::uint64_t columns = setup.columns.value_or(estimate);
  const std::uint64_t rows = setup.rows.value_or(estimate);
  if (columns > kMaxPreviewPositions || rows > kMaxPreviewPositions ||
      columns * rows > kMaxPreviewPositions)
    return std::unexpected("The desktop preview supports at most 10,000 positions per sheet.");
  return {};
}

// The plan itself is discarded. Loading, saving and updating presets use this to refuse a setup
// the planner cannot lay out.
std::expected<void, std::string> plan_setup(const Setup& setup) {
  auto layout = plan_imposition_preview(setup, 4);
  if (!layout) return std::unexpected(std::move(layout.error()));
  return {};
}

}  // namespace tunsel::app
