/*
 * Turns PDF arrays into plain vectors through Object::at, with the smaller of the array's size and
 * the caller's limit bounding the loop, so an oversized array costs at most max element reads.
 */
#include "number_arrays.h"

#include <algorithm>

namespace tunsel::platform::pdf::detail {

std::vector<double> numbers_of(const Object& array, std::size_t max) {
  std::vector<double> out;
  const std::size_t n = std::min(array.size(), max);
  for (std::size_t i = 0; i < n; ++i) out.push_back(array.at(i).as_number().value_or(0));
  return out;
}

std::vector<float> floats_of(const Object& array, std::size_t max) {
  std::vector<float> out;
  const std::size_t n = std::min(array.size(), max);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<float>(array.at(i).as_number().value_or(0)));
  return out;
}

}  // namespace tunsel::platform::pdf::detail
