/*
 * Pins down the built-in imposition presets: their order, measurements, names, captions and how
 * the browser filters them. Most tests take the full list from builtin_presets and look up single
 * entries by id, so renaming an id breaks them even if the preset stays the same. Custom presets
 * are built by hand from default_setup to cover what the list lacks, such as a cutter reference.
 */
#include "tunsel-app/imposition/builtin_presets.h"

#include <gtest/gtest.h>

namespace tunsel::app {
namespace {

// Returns a reference into the given list, which therefore has to outlive it. An unknown id
// throws, so the test fails at once with that id in the message.
const Preset& find(const std::vector<Preset>& presets, std::string_view id) {
  for (const Preset& preset : presets)
    if (preset.id == id) return preset;
  throw std::runtime_error("no preset " + std::string(id));
}

TEST(BuiltinPresets, ListInOrder) {
  const auto presets = builtin_presets();
  // Stops the test on a wrong count, so front() below is not reached with an empty list.
  ASSERT_EQ(presets.size(), 34u);
  std::string categories;
  for (const Preset& preset : presets) categories += preset_category_name(preset.category)[0];
  // One initial per preset in list order: 6 C, 3 O, 11 A and 14 B make the 34.
  EXPECT_EQ(categories, "CCCCCCOOOAAAAAAAAAAABBBBBBBBBBBBBB");
  EXPECT_EQ(presets.front().setup, default_setup());
  EXPECT_EQ(presets.front().name, "Business card · 90 × 50");
  for (const Preset& preset : presets) {
    EXPECT_FALSE(preset.cutter.has_value()) << preset.id;
    // A preset has to give a workable plan as it stands, without the user changing anything.
    EXPECT_TRUE(plan_setup(preset.setup).has_value()) << preset.id;
  }
  EXPECT_EQ(find(presets, "cards-85x50").setup.bleed, 3);
  EXPECT_EQ(find(presets, "cards-85x50").setup.gutter[1], 6);
  EXPECT_EQ(find(presets, "cards-55x91").setup.bleed, 2.5);
  EXPECT_EQ(find(presets, "photo-2l").setup.gutter[1], 20);
  EXPECT_EQ(find(presets, "format-b5").name, "B5 · Print");
  const Preset& booklet = find(presets, "booklet-a5");
  EXPECT_EQ(booklet.setup.layout, "BOOKLET");
  EXPECT_EQ(booklet.setup.sheet, (std::array<double, 2>{450, 320}));
  EXPECT_EQ(booklet.setup.finishing, FinishingMode::Free);
}

// Three formats of different size show the choice: B0 needs a 1020 × 1434 sheet, A2 goes on 450 ×
// 640 and A6 on 320 × 450. A6 is also the one expected to be finished by AeroCut alone, with a
// gutter of 4.
TEST(BuiltinPresets, FormatsTakeTheirSheetAndFinishingByTrialLayout) {
  const auto presets = builtin_presets();
  const Preset& b0 = find(presets, "format-b0");
  EXPECT_EQ(b0.setup.sheet, (std::array<double, 2>{1020, 1434}));
  EXPECT_EQ(b0.setup.finishing, FinishingMode::Free);
  const Preset& a2 = find(presets, "format-a2");
  EXPECT_EQ(a2.setup.sheet, (std::array<double, 2>{450, 640}));
  const Preset& a6 = find(presets, "format-a6");
  EXPECT_EQ(a6.setup.sheet, (std::array<double, 2>{320, 450}));
  EXPECT_EQ(a6.setup.finishing, FinishingMode::AerocutOnly);
  EXPECT_EQ(a6.setup.gutter[1], 4);
}

TEST(BuiltinPresets, NamesAndCaptions) {
  const auto presets = builtin_presets();
  // A null name or caption means that this side is not checked for the preset.
  struct Case {
    const char* id;
    Language language;
    const char* name;
    const char* caption;
  } cases[] = {
      {"cards-90x50", Language::English, "Business card · 90 × 50", "90 × 50 mm · AeroCut-only"},
      {"format-b5", Language::English, "B5 · Print", nullptr},
      {"booklet-a6", Language::English, "A6 booklet", nullptr},
      {"booklet-a5", Language::English, nullptr, "148 × 210 mm · finished"},
      {"format-a4", Language::Polish, "A4 · Ulotka", nullptr},
      {"photo-l", Language::Polish, "Zdjęcie L", "88.9 × 127 mm · Tylko AeroCut"},
  };
  for (const Case& c : cases) {
    const Preset& preset = find(presets, c.id);
    if (c.name) EXPECT_EQ(preset_display_name(preset, c.language), c.name) << c.id;
    if (c.caption) EXPECT_EQ(preset_origin_label(preset, c.language), c.caption) << c.id;
  }
  Preset mine{"custom-1", "flyer", PresetCategory::Custom, default_setup(), std::nullopt};
  mine.setup.finishing = FinishingMode::Free;
  // A custom name is shown as typed, whatever the language.
  EXPECT_EQ(preset_display_name(mine, Language::German), "flyer");
  // Free finishing adds nothing to the size, while the cutter reference set below adds its own
  // note.
  EXPECT_EQ(preset_origin_label(mine, Language::English), "90 × 50 mm");
  mine.cutter = CutterReference{"Uchida AeroCut X", 223, "s"};
  EXPECT_EQ(preset_origin_label(mine, Language::English), "90 × 50 mm · size reference");
}

TEST(BuiltinPresets, BrowserFilter) {
  const auto presets = builtin_presets();
  auto listed = [&](PresetCategory category, std::string_view search, Language language) {
    std::vector<std::string> ids;
    for (const Preset& preset : presets)
      if (preset_search_filter(preset, category, search, language)) ids.push_back(preset.id);
    return ids;
  };
  // Search ignores case, as the upper-case X here and MINE further down show.
  EXPECT_EQ(listed(PresetCategory::Cards, "55X", Language::English),
            (std::vector<std::string>{"cards-55x85", "cards-55x91"}));
  EXPECT_EQ(listed(PresetCategory::Cards, "", Language::English).size(), 6u);
  // This category cuts across the others: it picks presets by their sheet, so 27 of the 34 appear
  // whatever group they are listed in.
  EXPECT_EQ(listed(PresetCategory::Sra3, "", Language::English).size(), 27u);
  // The search looks at the name in the chosen language, so the Polish word finds all 11 A formats
  // in Polish and none in English.
  EXPECT_EQ(listed(PresetCategory::A, "ulotka", Language::Polish).size(), 11u);
  EXPECT_TRUE(listed(PresetCategory::A, "ulotka", Language::English).empty());

  Preset mine{"custom-1", "Mine", PresetCategory::Custom, default_setup(), std::nullopt};
  // The sheet is given as 450 × 320 and still counts as SRA3, so orientation does not matter.
  mine.setup.sheet = {450, 320};
  EXPECT_TRUE(preset_matches_search(mine, PresetCategory::Sra3, ""));
  mine.cutter = CutterReference{"m", 220, "s"};
  // A cutter reference takes the preset out of the sheet category, though it stays findable under
  // Custom.
  EXPECT_FALSE(preset_matches_search(mine, PresetCategory::Sra3, ""));
  EXPECT_TRUE(preset_matches_search(mine, PresetCategory::Custom, "MINE"));
}

TEST(BuiltinPresets, SheetFormatNames) {
  app::Setup setup = default_setup();
  EXPECT_EQ(sheet_format_name(setup), "SRA3");
  setup.sheet = {297, 210};
  EXPECT_EQ(sheet_format_name(setup), "A4");
  // Half a millimetre off is enough to lose the format name.
  setup.sheet = {320.5, 450};
  EXPECT_EQ(sheet_format_name(setup), "Custom");
  EXPECT_EQ(sheet_formats().size(), 27u);
}

}  // namespace
}  // namespace tunsel::app
