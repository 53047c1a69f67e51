/*
 * Rounds values for the reports; both functions turn a negative zero into plain 0, so -0.004 at
 * step 0.01 gives 0.
 */
#include "tunsel-cli/reports/rounded_values.h"

#include <cmath>

namespace tunsel::cli {

double round_to_step(double value, double step) {
  const double rounded = std::round(value / step) * step;
  return rounded == 0 ? 0.0 : rounded;
}

double points_to_mm_rounded(double points) {
  const double tenths = std::round(points / 72.0 * 25.4 * 10.0) / 10.0;
  return tenths == 0 ? 0.0 : tenths;
}

}  // namespace tunsel::cli
