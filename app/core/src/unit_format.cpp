/*
 * Turns page lengths given in points into captions in the user's unit. A single length is
 * converted and rounded first, a size joins two such lengths with the unit's code, and the page
 * caption builds on sizes. That caption grows step by step: trim size first, then the bleed, then
 * the page size, and it stops early once a box adds nothing new.
 */
#include "tunsel-app/unit_format.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "platform/text/number_form.h"

namespace tunsel::app {

// One inch is 72 points, so 72 points become 25.4 in millimetres with one decimal, or 2.54 in
// centimetres with two.
std::string format_length_in_unit(LengthUnit unit, double points) {
  double value = points;
  int decimals = 1;
  switch (unit) {
    case LengthUnit::Millimetres: value = points / 72 * 25.4; break;
    case LengthUnit::Centimetres:
      value = points / 72 * 2.54;
      decimals = 2;
      break;
    case LengthUnit::Inches:
      value = points / 72;
      decimals = 2;
      break;
    case LengthUnit::Points: break;
  }
  return platform::text::trimmed_decimal(value, decimals);
}

std::string format_size_in_unit(LengthUnit unit, double width_pt, double height_pt) {
  return fmt::format("{} × {} {}", format_length_in_unit(unit, width_pt),
                     format_length_in_unit(unit, height_pt), unit_code(unit));
}

namespace {

// Boxes whose edges differ by no more than this count as equal, which absorbs rounding in the box
// coordinates.
constexpr double kBoxTolerancePt = 0.05;

bool same_box(const Box& a, const Box& b) {
  return std::abs(a.x - b.x) <= kBoxTolerancePt && std::abs(a.y - b.y) <= kBoxTolerancePt &&
         std::abs(a.width - b.width) <= kBoxTolerancePt &&
         std::abs(a.height - b.height) <= kBoxTolerancePt;
}

}  // namespace

std::string page_bleed_labels(const TrimBleedBoxes& boxes, LengthUnit unit, Language language) {
  const Box& page = boxes.page;
  const Box trim = boxes.trim.value_or(page);
  std::string caption = format_size_in_unit(unit, trim.width, trim.height);
  if (same_box(trim, page)) return caption;

  // Without a bleed box the page edge stands in for it, so the page size is not repeated at the
  // end.
  Box outer = boxes.bleed.value_or(page);
  // Each margin is how far the outer box reaches past the trim on one side; it is negative where
  // the outer box lies inside.
  const std::array<double, 4> margins{trim.x - outer.x, trim.y - outer.y,
                                      (outer.x + outer.width) - (trim.x + trim.width),
                                      (outer.y + outer.height) - (trim.y + trim.height)};
  const auto [smallest, largest] = std::minmax_element(margins.begin(), margins.end());
  if (*largest > kBoxTolerancePt) {
    caption += ' ';
    // Near-equal margins become one figure: 8.5 pt on all four sides reads as 3 mm. Uneven ones
    // show the whole bleed box instead.
    if (*largest - *smallest <= 0.1) {
      caption += translate(language, "+ {0} {1} bleed",
                           {format_length_in_unit(unit, *largest), unit_code(unit)});
    } else {
      caption += translate(language, "· bleed {0}",
                           {format_size_in_unit(unit, outer.width, outer.height)});
    }
  }
  // The trim is known to differ from the page here, so snapping a near-equal outer box to it keeps
  // the page size in the caption even when that box is also within tolerance of the page.
  if (same_box(outer, trim)) outer = trim;
  if (same_box(outer, page)) return caption;
  caption +=
      translate(language, " · page {0}", {format_size_in_unit(unit, page.width, page.height)});
  return caption;
}

}  // namespace tunsel::app
