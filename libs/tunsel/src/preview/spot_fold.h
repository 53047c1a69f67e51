// Folding visible spot plates into the composite's C, M, Y, K bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tunsel/preview_pixels.h"

namespace tunsel::preview {

// The 256 factors 1 − v / 255 × cmyk[k] of a spot plate, per plate value v.
std::vector<std::array<float, 4>> spot_transmission(const std::array<float, 4>& cmyk);

// The fold pixel by pixel in scalar floats, as the composite defines it: each channel's light
// transmission starts at 1 − process / 255 and is multiplied, spot after spot in plane order,
// by 1 − spot / 255 × the spot's equivalent, then becomes the byte of 1 − transmission. The
// reference that the table form must match on every byte.
void fold_spots_reference(const CmykSources& sources, std::size_t first, std::size_t count,
                          std::uint8_t* out);

// The same bytes from per-plate tables of those factors, four channels of a pixel in one
// vector of 32-bit floats, multiplied in the same order (separate multiplies, never fused).
void fold_spots_sse2(const CmykSources& sources, std::size_t first, std::size_t count,
                     std::uint8_t* out);

// The same bytes eight pixels at a time in 256-bit vectors, one channel per vector. Only for a
// processor with AVX2, and only where this build has the form (otherwise the 128-bit form).
bool fold_spots_avx2_available();
void fold_spots_avx2(const CmykSources& sources, std::size_t first, std::size_t count,
                     std::uint8_t* out);

// The widest of the forms above that this processor runs, chosen once.
void fold_spots(const CmykSources& sources, std::size_t first, std::size_t count,
                std::uint8_t* out);

}  // namespace tunsel::preview
