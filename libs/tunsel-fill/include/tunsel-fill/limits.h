// Limits of the fill engine, in one place. Each bounds work that the size of an image decides;
// none depends on a clock or on the number of threads, so the bytes of a band are the same on
// every machine.
#pragma once

#include <cstdint>

namespace tunsel::fill::limits {

// Candidate positions that one synthesis may try at its coarsest level, counted from the
// shapes before searching (band pixels × candidate rows × columns × orientations × passes).
// A band past it searches a narrower column range, never below 2r + 1 columns either side;
// when even that does not fit, the band is mirrored. About four seconds of one core.
inline constexpr std::uint64_t kMaxCoarseCandidatePositions = std::uint64_t{1} << 26;

// Known rows a flow line is tracked over. The fit's 128-bit sums of fourth powers stay exact
// to about 17,000 rows; the bleed's tracks are far shorter (at most twice the band).
inline constexpr std::uint32_t kMaxFlowTrackRows = 16384;

// Ink bytes of one edge image of the bleed, known rows and band together (width × rows ×
// inks). Callers refuse larger images before filling.
inline constexpr std::uint64_t kMaxFillImageBytes = 33554432;

}  // namespace tunsel::fill::limits
