// Numbers of PDF arrays, as the readers of descriptions copy them (private to platform/pdf).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/pdf/object.h"

namespace tunsel::platform::pdf::detail {

// The first `max` elements of an array as numbers; an element that is not a number reads as
// 0, and anything but an array gives no numbers.
std::vector<double> numbers_of(const Object& array, std::size_t max);
std::vector<float> floats_of(const Object& array, std::size_t max);

}  // namespace tunsel::platform::pdf::detail
