// The request texts of the imposition enumerations, in declaration order (the order of the
// reader's "unknown variant" list): index i names enumerator i.
#pragma once

#include <array>
#include <string_view>

namespace tunsel::pdf::impose::request_texts {

inline constexpr std::array<std::string_view, 6> kBleedTypes = {
    "NO_BLEED",      "BLEED_INCLUDED",         "ONE_POINT_FIVE_MM_SCALE",
    "TWO_MM_MIRROR", "DIFFERENTIAL_DIFFUSION", "CONTENT_AWARE_FAST"};
inline constexpr std::array<std::string_view, 2> kSourceSizings = {"PRESERVE_ORIGINAL_SIZE",
                                                                   "FIT_OUTPUT_BOX"};
inline constexpr std::array<std::string_view, 3> kScaleAxes = {"AUTO", "WIDTH", "HEIGHT"};
inline constexpr std::array<std::string_view, 6> kLayoutModes = {
    "STEP_AND_REPEAT", "BOOKLET", "N_UP", "CUT_STACK", "SHUFFLE", "DUTCH_CUT"};
inline constexpr std::array<std::string_view, 3> kModes = {"FREE", "AEROCUT_ONLY",
                                                           "AEROCUT_GUILLOTINE"};
inline constexpr std::array<std::string_view, 2> kFinishers = {"GUILLOTINE", "AUTOMATIC_CUTTER"};

// The text of enumerator `value`, or empty for a value outside the enumeration.
template <class Enum, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& texts, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? texts[index] : std::string_view();
}

}  // namespace tunsel::pdf::impose::request_texts
