// Numbers and rectangles as the PDF writers put them into content and objects.
#pragma once

#include <span>
#include <string>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit/page_boxes.h"

namespace tunsel::pdf {

// The exact decimal expansion of `value` to 48 places without trailing zeros and point, "-0"
// made "0" (platform/text's `trimmed_decimal`): 0.1 gives
// 0.100000000000000005551115123125782702118158340454. Callers pass finite values.
std::string format_pdf_number(double value);

// "x y width height re\n" of a rectangle, each number by format_pdf_number.
std::string format_rect_operands(const Rect& rect);

// An array of Reals, each value rounded to the nearest 32-bit float.
platform::pdf::Object real_array(const platform::pdf::EditDocument& doc,
                                 std::span<const double> values);

// [x0 y0 x1 y1] as Reals.
platform::pdf::Object pdf_rect_array(const platform::pdf::EditDocument& doc, const Rect& rect);

// The rectangle widened to 32-bit floats: lower-left down, upper-right up, each to the nearest
// float on the outer side, so that storing it as Reals never shrinks it.
Rect round_rect_outward(const Rect& rect);

}  // namespace tunsel::pdf
