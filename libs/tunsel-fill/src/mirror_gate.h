// The mirror gate: a self-test inside the known area, where the true band is known, that
// keeps mirroring in every column block where mirroring does at least as well as synthesis.
#pragma once

#include <cstdint>
#include <vector>

#include "tunsel-fill/fill_band.h"
#include "tunsel-fill/fill_options.h"
#include "tunsel-fill/pixel_view.h"
#include "tunsel-fill/synthesize_band.h"

namespace tunsel::fill {

// The gated band (band rows × width × ink channels bytes); band_rows > 0.
std::vector<std::uint8_t> gated_fill(const PixelView& ink, const PixelView& features,
                                     std::uint32_t band_rows, const FillOptions& options,
                                     FillCounts& counts);

// Adds one synthesis to the counts of a fill.
void add_counts(FillCounts& counts, const SynthesisResult& synthesis);

// Rows of the gate's test image: min(2r + 2a + 1, max(d − a, 0)); below 2r + 1 there is too
// little known area and the band is mirrored.
std::uint32_t gate_test_rows(std::uint32_t known_rows, std::uint32_t band_rows,
                             std::uint32_t patch_radius);

}  // namespace tunsel::fill
