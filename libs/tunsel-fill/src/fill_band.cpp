/*
 * Checks the two views, then returns either the gated fill or the ink of a single synthesis, and
 * reports the work done through `counts` when the caller passes one.
 */
#include "tunsel-fill/fill_band.h"

#include "mirror_gate.h"
#include "tunsel-fill/synthesize_band.h"
#include "view_checks.h"

namespace tunsel::fill {

std::vector<std::uint8_t> fill_band(const PixelView& ink, const PixelView& features,
                                    std::uint32_t band_rows, const FillOptions& options,
                                    FillCounts* counts) {
  check_fill_views(ink, features);
  FillCounts local;
  FillCounts& out = counts != nullptr ? *counts : local;
  // Reset on each call, so a struct reused by the caller does not add up over several fills.
  out = FillCounts{};
  if (options.mirror_gate == 1) {
    if (band_rows == 0) return {};
    return gated_fill(ink, features, band_rows, options, out);
  }
  SynthesisResult s = synthesize_band(ink, features, band_rows, options);
  add_counts(out, s);
  return std::move(s.ink);
}

}  // namespace tunsel::fill
