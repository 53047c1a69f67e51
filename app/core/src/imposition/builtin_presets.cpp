/*
 * Builds the built-in imposition presets from a table of sheet sizes and answers how presets are
 * named, labelled and searched. The format presets are settled by trial: each candidate setup goes
 * through plan_setup, and the sheet or finishing changes with the answer. The display functions
 * work from a preset's category, id and setup, so the id prefixes written here are the ones
 * stripped again when a name is shown. The size table also serves to name the sheet of any setup.
 */
#include "tunsel-app/imposition/builtin_presets.h"

#include <array>
#include <cctype>

#include "tunsel-app/imposition/number_text.h"
#include "tunsel-app/imposition/source_text.h"
#include "tunsel-pdf/impose/finishing.h"

namespace tunsel::app {
namespace {

// Sizes are in millimetres, with the shorter side first. The first letter of a name matters:
// builtin_presets turns rows starting with A or B into presets, which leaves the SRA rows as plain
// sheet sizes.
constexpr std::array<SheetFormat, 27> kSheetFormats{{
    {"SRA3", 320, 450},  {"SRA4", 225, 320}, {"SRA2", 450, 640}, {"SRA1", 640, 900},
    {"SRA0", 900, 1280}, {"A0", 841, 1189},  {"A1", 594, 841},   {"A2", 420, 594},
    {"A3", 297, 420},    {"A4", 210, 297},   {"A5", 148, 210},   {"A6", 105, 148},
    {"A7", 74, 105},     {"A8", 52, 74},     {"A9", 37, 52},     {"A10", 26, 37},
    {"B0", 1000, 1414},  {"B1", 707, 1000},  {"B2", 500, 707},   {"B3", 353, 500},
    {"B4", 250, 353},    {"B5", 176, 250},   {"B6", 125, 176},   {"B7", 88, 125},
    {"B8", 62, 88},      {"B9", 44, 62},     {"B10", 31, 44},
}};

// The sheets a format that does not fit SRA3 tries next, smallest first.
constexpr std::array<std::array<double, 2>, 4> kLargerSheets{
    {{320, 450}, {450, 640}, {640, 900}, {900, 1280}}};

constexpr double kBuiltinBleed = 3;

Preset preset(std::string id, std::string name, PresetCategory category, Setup setup) {
  return Preset{std::move(id), std::move(name), category, std::move(setup), std::nullopt};
}

std::string card_name(double width, double height) {
  return "Business card · " + imposition_number_text(width) + " × " +
         imposition_number_text(height);
}

Preset card(std::string id, double width, double height, double vertical_gutter) {
  Setup setup = default_setup();
  setup.item = {width, height};
  // A side of exactly 55 mm lowers the bleed to 2.5 mm: 85 × 55 gets 2.5, 90 × 50 gets 3. The
  // exact comparison works because callers pass whole literals.
  setup.bleed = (width == 55 || height == 55) ? 2.5 : 3;
  setup.gutter = {7, vertical_gutter};
  return preset(std::move(id), card_name(width, height), PresetCategory::Cards, setup);
}

Preset other(std::string id, std::string name, double width, double height,
             double vertical_gutter) {
  Setup setup = default_setup();
  setup.item = {width, height};
  setup.gutter = {7, vertical_gutter};
  return preset(std::move(id), std::move(name), PresetCategory::Other, setup);
}

// The cast to unsigned char is required, since std::tolower is undefined for negative values other
// than EOF, and bytes above 127 may be negative in a plain char.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A free grid on SRA3 when it fits there, else on the smallest larger sheet that leaves
// 6.5 mm around the item; AeroCut-only finishing whenever the AeroCut plan takes it.
Preset format(const SheetFormat& row, bool a_series) {
  Setup setup = default_setup();
  setup.item = {row.width, row.height};
  setup.gutter = {7, pdf::impose::default_crosscut_gap(row.width, row.height, kBuiltinBleed)};
  setup.finishing = FinishingMode::Free;
  setup.sheet = {320, 450};
  // plan_setup serves as the test of fit here; its layout is not kept.
  if (!plan_setup(setup)) {
    // This sheet, 10 mm larger on each side, stays only if no entry of kLargerSheets is big
    // enough. B0 needs 1013 × 1427 mm, more than 900 × 1280, so it ends on 1020 × 1434.
    setup.sheet = {row.width + 20, row.height + 20};
    for (const auto& sheet : kLargerSheets) {
      // The 13 mm are twice the 6.5 mm margin. A2 at 420 × 594 needs 433 × 607, so 320 × 450 is
      // passed over and 450 × 640 is taken. The list must stay sorted by size, because the first
      // match wins.
      if (sheet[0] >= row.width + 13 && sheet[1] >= row.height + 13) {
        setup.sheet = sheet;
        break;
      }
    }
  }
  // The stricter finishing is tried on a copy, so a refusal leaves the free setup as it was. It
  // runs after the sheet is chosen, because the plan depends on the sheet.
  Setup aerocut = setup;
  aerocut.finishing = FinishingMode::AerocutOnly;
  if (plan_setup(aerocut)) setup = aerocut;
  return preset("format-" + lower_ascii(row.name),
                std::string(row.name) + (a_series ? " · Flyer" : " · Print"),
                a_series ? PresetCategory::A : PresetCategory::B, setup);
}

// Two finished pages sit side by side on a landscape sheet: for A4, 2 × 210 plus the 6 mm gutter
// is 426 mm of the 450, and 297 of the 320. Turning the items would break that pairing, so
// rotation is off.
Preset booklet(std::string_view size, double width, double height) {
  Setup setup = default_setup();
  setup.item = {width, height};
  setup.layout = "BOOKLET";
  setup.columns = 2;
  setup.rows = 1;
  setup.sheet = {450, 320};
  setup.gutter = {6, 6};
  setup.duplex = true;
  setup.rotate_items = false;
  setup.finishing = FinishingMode::Free;
  return preset("booklet-" + lower_ascii(size), std::string(size) + " booklet",
                PresetCategory::Brochures, setup);
}

// The result is a view into `text`, so it must not outlive the string behind it.
std::string_view without_prefix(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

}  // namespace

std::span<const SheetFormat> sheet_formats() { return kSheetFormats; }

// The list order is cards, other sizes, A formats, B formats, booklets. The reserve matches 6 + 3
// + 11 + 11 + 3 = 34 entries and should follow when presets are added. The ids are lookup keys
// elsewhere: "cards-90x50" is the panel's initial selection.
std::vector<Preset> builtin_presets() {
  std::vector<Preset> out;
  out.reserve(34);
  out.push_back(card("cards-90x50", 90, 50, 11));
  out.push_back(card("cards-55x85", 55, 85, 5));
  out.push_back(card("cards-85x55", 85, 55, 5));
  out.push_back(card("cards-90x55", 90, 55, 5));
  out.push_back(card("cards-85x50", 85, 50, 6));
  out.push_back(card("cards-55x91", 55, 91, 6));
  out.push_back(other("photo-l", "Photo L", 88.9, 127, 6));
  out.push_back(other("photo-2l", "Photo 2L", 127, 178, 20));
  out.push_back(other("cd-jacket", "CD jacket", 120, 120, 6));
  for (const SheetFormat& row : kSheetFormats)
    if (row.name.starts_with('A')) out.push_back(format(row, true));
  for (const SheetFormat& row : kSheetFormats)
    if (row.name.starts_with('B')) out.push_back(format(row, false));
  out.push_back(booklet("A4", 210, 297));
  out.push_back(booklet("A5", 148, 210));
  out.push_back(booklet("A6", 105, 148));
  return out;
}

// Names with a size in them are rebuilt from a translated template, so only the fixed words need a
// translation and not one entry per size.
std::string preset_display_name(const Preset& preset, Language language) {
  switch (preset.category) {
    case PresetCategory::Cards:
      return translate(language, "Business card · {0} × {1}",
                       std::vector<std::string>{imposition_number_text(preset.setup.item[0]),
                                                imposition_number_text(preset.setup.item[1])});
    case PresetCategory::A:
    case PresetCategory::B:
      // The size comes from the id: "format-a4" loses its prefix and becomes "A4", followed by the
      // translated "Flyer" or "Print". A changed id prefix would show up in the name.
      return translate(
          language, "{0} · {1}",
          std::vector<std::string>{
              upper_ascii(without_prefix(preset.id, "format-")),
              i18n::lookup_translation_owned(
                  language, preset.category == PresetCategory::A ? "Flyer" : "Print")});
    case PresetCategory::Brochures:
      return translate(
          language, "{0} booklet",
          std::vector<std::string>{upper_ascii(without_prefix(preset.id, "booklet-"))});
    // A custom name is returned as it is and never used as a translation key.
    case PresetCategory::Custom: return preset.name;
    case PresetCategory::Sra3:
    case PresetCategory::Other:
    case PresetCategory::Uchida: break;
  }
  return i18n::lookup_translation_owned(language, preset.name);
}

// The first matching test decides the label, so a booklet reads "finished" whatever its finishing
// mode, as in "210 × 297 mm · finished". A setup that matches none shows the size alone.
std::string preset_origin_label(const Preset& preset, Language language) {
  const Setup& setup = preset.setup;
  std::string_view label;
  if (setup.layout == "BOOKLET")
    label = "finished";
  else if (setup.finishing == FinishingMode::AerocutOnly)
    label = "AeroCut-only";
  else if (setup.finishing == FinishingMode::AerocutGuillotine)
    label = "AeroCut + guillotine";
  else if (setup.aero_cut)
    label = "saved factory layout";
  else if (preset.cutter)
    label = "size reference";
  std::string out =
      imposition_number_text(setup.item[0]) + " × " + imposition_number_text(setup.item[1]) + " mm";
  if (!label.empty()) out += " · " + i18n::lookup_translation_owned(language, label);
  return out;
}

// Sra3 works as a view across categories: besides its own presets it admits those of other
// categories on a 320 × 450 sheet, either way round, unless they carry a cutter. The A4 booklet on
// 450 × 320 therefore appears there too.
bool preset_matches_search(const Preset& preset, PresetCategory category, std::string_view search) {
  if (preset.category != category) {
    const auto& sheet = preset.setup.sheet;
    const bool sra3_sheet =
        (sheet[0] == 320 && sheet[1] == 450) || (sheet[0] == 450 && sheet[1] == 320);
    if (category != PresetCategory::Sra3 || !sra3_sheet || preset.cutter) return false;
  }
  if (search.empty()) return true;
  // Joining the fields with spaces lets one substring search cover them all: "90x50" hits the id
  // and "90 50" hits the two sizes at the end.
  const std::string haystack = lower_case_text(preset.name + " " + preset.id + " " +
                                               imposition_number_text(preset.setup.item[0]) + " " +
                                               imposition_number_text(preset.setup.item[1]));
  return haystack.find(lower_case_text(search)) != std::string::npos;
}

// The empty search tests the category alone, so the translated name cannot let in a preset of
// another category. After that either the stored text or the displayed name may match.
bool preset_search_filter(const Preset& preset, PresetCategory category, std::string_view search,
                          Language language) {
  if (!preset_matches_search(preset, category, "")) return false;
  if (preset_matches_search(preset, category, search)) return true;
  return lower_case_text(preset_display_name(preset, language)).find(lower_case_text(search)) !=
         std::string::npos;
}

// Sizes are compared exactly and in both orientations, so 450 × 320 is still "SRA3" while 321 ×
// 450 is "Custom".
std::string_view sheet_format_name(const Setup& setup) {
  const auto& sheet = setup.sheet;
  for (const SheetFormat& row : kSheetFormats) {
    if ((sheet[0] == row.width && sheet[1] == row.height) ||
        (sheet[0] == row.height && sheet[1] == row.width))
      return row.name;
  }
  return "Custom";
}

}  // namespace tunsel::app
