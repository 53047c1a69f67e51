#include "tunsel-app/unit_format.h"

#include <fmt/format.h>

namespace tunsel::app {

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
  // fmt rounds the exact binary value, an exact tie to the even digit.
  std::string text = fmt::format("{:.{}f}", value, decimals);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

std::string format_size_in_unit(LengthUnit unit, double width_pt, double height_pt) {
  return fmt::format("{} × {} {}", format_length_in_unit(unit, width_pt),
                     format_length_in_unit(unit, height_pt), unit_code(unit));
}

}  // namespace tunsel::app
