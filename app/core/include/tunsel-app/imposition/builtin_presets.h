// The built-in imposition presets (cards, photo prints, a CD jacket, the A and B formats and
// booklets), made in code, and the texts under which presets are shown and found.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-app/imposition/preset_file.h"

namespace tunsel::app {

struct SheetFormat {
  std::string_view name;
  double width = 0;  // mm, the shorter side
  double height = 0;
};

// SRA3, SRA4, SRA2, SRA1, SRA0, A0…A10, B0…B10.
std::span<const SheetFormat> sheet_formats();

// The 34 presets in the browser's order.
std::vector<Preset> builtin_presets();

std::string preset_display_name(const Preset& preset, Language language);
// "90 × 50 mm · AeroCut-only": the finished size and how the preset is finished.
std::string preset_origin_label(const Preset& preset, Language language);
// Whether the browser lists the preset under `category` for `search` (the Sra3 filter also
// shows presets of other categories on an SRA3 sheet without a cutter reference).
bool preset_matches_search(const Preset& preset, PresetCategory category, std::string_view search);
// "SRA3", "A4", …, or "Custom".
std::string_view sheet_format_name(const Setup& setup);

}  // namespace tunsel::app

namespace tunsel::app {

// The browser's list test: the category test of `preset_matches_search`, then its text test
// or the search text found in the display name the user sees, both lower-cased.
bool preset_search_filter(const Preset& preset, PresetCategory category, std::string_view search,
                          Language language);

}  // namespace tunsel::app
