// The desktop's imposition setup: one job described by sheet and finished size, grid, gutters,
// bleed, layout, marks, two-sided printing and the AeroCut X finishing. Lengths are millimetres;
// an absent optional is Auto. The card, the preset browser's working copy, every preset and
// every imposition request start from one.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tunsel-pdf/impose/request.h"

namespace tunsel::app {

using FinishingMode = pdf::impose::Mode;
using AeroCutSelection = pdf::impose::Selection;

struct Setup {
  FinishingMode finishing = FinishingMode::AerocutOnly;
  std::optional<double> crosscut_gap;        // Auto: the engine's default gap
  std::optional<AeroCutSelection> aero_cut;  // a saved factory layout
  std::array<double, 2> sheet{320, 450};     // width, height
  std::array<double, 2> item{90, 50};        // finished width, height
  std::optional<std::uint64_t> columns;      // Auto when absent
  std::optional<std::uint64_t> rows;         // Auto when absent
  std::array<double, 2> gutter{7, 11};       // horizontal, vertical
  double bleed = 3;
  std::string bleed_type = "BLEED_INCLUDED";  // a code of kBleedTypes
  std::string layout = "STEP_AND_REPEAT";     // a code of kLayoutCodes
  bool crop_marks = true;
  bool cut_mark = true;
  std::optional<double> cut_mark_position;  // Auto: the automatic position
  bool rotate_items = true;
  bool duplex = false;
  bool short_edge = false;
  bool fit_source = false;

  friend bool operator==(const Setup& a, const Setup& b);
};

struct SetupCode {
  std::string_view code;
  std::string_view label;  // English source text of the card
};

inline constexpr std::array<SetupCode, 4> kBleedTypes{{
    {"BLEED_INCLUDED", "Included in source"},
    {"NO_BLEED", "No bleed"},
    {"TWO_MM_MIRROR", "Mirror edge · 2 mm"},
    {"ONE_POINT_FIVE_MM_SCALE", "Scale · 1.5 mm"},
}};

inline constexpr std::array<SetupCode, 6> kLayoutCodes{{
    {"STEP_AND_REPEAT", "Step & repeat"},
    {"N_UP", "N-up"},
    {"BOOKLET", "Booklet"},
    {"CUT_STACK", "Cut stack"},
    {"SHUFFLE", "Shuffle"},
    {"DUTCH_CUT", "Dutch cut"},
}};

// The request texts of the finishing modes, in the enumeration's order.
inline constexpr std::array<std::string_view, 3> kFinishingCodes{"FREE", "AEROCUT_ONLY",
                                                                 "AEROCUT_GUILLOTINE"};

// The largest grid the desktop lays out while it draws.
inline constexpr std::uint64_t kMaxPreviewPositions = 10'000;

Setup default_setup();

// The English message of the first failed check, in the order the form reports them.
std::expected<void, std::string> validate_setup(const Setup& setup);

// `validate_setup`, then a trial layout of four pages by the engine, whose message is passed on.
std::expected<void, std::string> plan_setup(const Setup& setup);

}  // namespace tunsel::app
