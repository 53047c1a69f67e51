/*
 * Turns doubles and rectangles into the forms a PDF stores: decimal text for content streams and
 * arrays of reals for objects. The text path keeps working from the double, while the array path
 * narrows each value to a float, which can move it slightly. round_rect_outward chooses the floats
 * beforehand so that the low edges can only move down and the high edges only up.
 */
#include "tunsel-pdf/edit/pdf_numbers.h"

#include <cmath>
#include <limits>

#include "platform/pdf/edit_object.h"
#include "platform/text/number_form.h"

namespace tunsel::pdf {

std::string format_pdf_number(double value) { return platform::text::trimmed_decimal(value, 48); }

// `re` takes a corner with a width and height, so the far corner becomes two differences: {10, 20,
// 110, 70} gives "10 20 100 50 re".
std::string format_rect_operands(const Rect& rect) {
  return format_pdf_number(rect.x0) + " " + format_pdf_number(rect.y0) + " " +
         format_pdf_number(rect.x1 - rect.x0) + " " + format_pdf_number(rect.y1 - rect.y0) +
         " re\n";
}

platform::pdf::Object real_array(const platform::pdf::EditDocument& doc,
                                 std::span<const double> values) {
  platform::pdf::Object array = doc.new_array();
  for (double v : values) {
    (void)platform::pdf::push_item(array, platform::pdf::real_object(static_cast<float>(v)));
  }
  return array;
}

platform::pdf::Object pdf_rect_array(const platform::pdf::EditDocument& doc, const Rect& rect) {
  const double values[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
  return real_array(doc, values);
}

namespace {

constexpr double kFloatMax = std::numeric_limits<float>::max();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The nearest float to `value`, with values beyond the float range as infinities (a plain
// conversion of those is undefined).
float nearest_float(double value) {
  if (value > kFloatMax) return kInfinity;
  if (value < -kFloatMax) return -kInfinity;
  return static_cast<float>(value);
}

// The nearest float on the chosen side of `value` (NaN stays NaN).
double float_at_or_below(double value) {
  float f = nearest_float(value);
  // Rounding to nearest may land above `value`, and one step down is then enough. For 1e39 the
  // nearest float is infinity, and the step gives the largest finite float.
  if (static_cast<double>(f) > value) f = std::nextafterf(f, -kInfinity);
  return f;
}

double float_at_or_above(double value) {
  float f = nearest_float(value);
  if (static_cast<double>(f) < value) f = std::nextafterf(f, kInfinity);
  return f;
}

}  // namespace

Rect round_rect_outward(const Rect& rect) {
  return Rect{float_at_or_below(rect.x0), float_at_or_below(rect.y0), float_at_or_above(rect.x1),
              float_at_or_above(rect.y1)};
}

}  // namespace tunsel::pdf
