// Rounding of report values when their records are built: to a step s, v becomes
// round(v / s) × s with halves away from zero, and a negative zero becomes 0.
#pragma once

namespace tunsel::cli {

double round_to_step(double value, double step);

// The number of millimetres in `points`, rounded to 0.1 (× 10 rounded, then / 10).
double points_to_mm_rounded(double points);

}  // namespace tunsel::cli
