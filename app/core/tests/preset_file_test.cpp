/*
 * Pins the JSON form of a preset file from both sides: the exact text that serialize_preset_file
 * writes, and what load_preset_file accepts, fills in or refuses. The first two tests pass written
 * text back through the reader. The others feed it hand-written JSON, so they also cover forms
 * that the writer does not produce. Refusals are compared as localized English text, which makes
 * the wording of the messages part of what is checked.
 */
#include "tunsel-app/imposition/preset_file.h"

#include <gtest/gtest.h>

#include "support/factory_setup.h"

namespace tunsel::app {
namespace {

// Fixes the language, so an error can be compared with a plain English string.
std::string english(const UiMessage& message) {
  return localize_message(message, Language::English);
}

// A file of one preset whose setup object is `setup` and whose preset object adds `extra`.
std::string one_preset(std::string_view setup, std::string_view extra = "") {
  // The parts are joined without escaping. `setup` must be a complete JSON value, and `extra`
  // lands right behind it, so it has to bring its own leading comma: `, "cutter": null` gives
  // `"setup": {}, "cutter": null}]}`. The tail closes the preset, the list and the outer object.
  return std::string(R"({"schema": "tunsel.imposition-presets/1", "presets": [{"id": "custom-1",)"
                     R"( "name": "Mine", "category": "Custom", "setup": )") +
         std::string(setup) + std::string(extra) + "}]}";
}

TEST(PresetFile, WritesTheExactLayout) {
  PresetFile file;
  // The quotes in the name force the writer to escape them. Job 223 brings a filled aero_cut,
  // which the second preset lacks.
  Preset preset{"custom-1", "Karten \"A\"", PresetCategory::Custom, testing::factory_setup(223),
                std::nullopt};
  // A fractional number beside whole ones: it must come out as 2.5, while the sheet width below is
  // written as 320.0 and not as 320.
  preset.setup.bleed = 2.5;
  file.presets.push_back(preset);
  // Covers the opposite optional parts: no aero_cut in the setup, but a cutter reference on the
  // preset.
  file.presets.push_back(Preset{"custom-2", "Zwei", PresetCategory::Custom, default_setup(),
                                CutterReference{"Uchida AeroCut X", 220, "factory"}});
  auto text = serialize_preset_file(file);
  ASSERT_TRUE(text.has_value());
  const std::string setup_tail =
      "        \"sheet\": [\n          320.0,\n          450.0\n        ],\n"
      "        \"item\": [\n          90.0,\n          50.0\n        ],\n";
  // Holds the two-space indent and the order of the first keys, so reordering fields in the writer
  // fails here.
  EXPECT_TRUE(text->starts_with(
      "{\n  \"schema\": \"tunsel.imposition-presets/1\",\n  \"presets\": [\n    {\n"
      "      \"id\": \"custom-1\",\n      \"name\": \"Karten \\\"A\\\"\",\n"
      "      \"category\": \"Custom\",\n      \"setup\": {\n"
      "        \"finishing\": \"FREE\",\n"));
  // An unset crosscut_gap is written as null, unlike an unset aero_cut, whose key is left out. The
  // match also fixes the spelling rotateArtwork, which is in camel case among snake case keys.
  EXPECT_NE(text->find("        \"crosscut_gap\": null,\n        \"aero_cut\": {\n"
                       "          \"job\": 223,\n          \"machine\": 0,\n"
                       "          \"rotateArtwork\": false\n        },\n" +
                       setup_tail + "        \"columns\": 3,\n        \"rows\": 7,\n"),
            std::string::npos);
  EXPECT_NE(text->find("\"bleed\": 2.5,"), std::string::npos);
  // The second preset has no factory layout: the key is left out, not written as null.
  const std::string second = text->substr(text->find("custom-2"));
  // The search starts at the second id, because the first preset does contain aero_cut and would
  // be found in the whole text.
  EXPECT_EQ(second.find("aero_cut"), std::string::npos);
  // No comma follows the closing brace, so cutter has to be the last key of its preset.
  EXPECT_NE(second.find("      \"cutter\": {\n        \"model\": \"Uchida AeroCut X\",\n"
                        "        \"job\": 220,\n        \"source\": \"factory\"\n      }\n"),
            std::string::npos);
  // The text ends at the brace, without a final newline.
  EXPECT_TRUE(text->ends_with("}\n  ]\n}"));

  // What is written reads back as the same presets.
  auto read = load_preset_file(*text);
  ASSERT_TRUE(read.has_value()) << english(read.error());
  EXPECT_EQ(read->presets, file.presets);
}

TEST(PresetFile, EmptyListIsOneLine) {
  auto text = serialize_preset_file(PresetFile{});
  ASSERT_TRUE(text.has_value());
  // With no presets the brackets stay together, where a filled list opens an indented block.
  EXPECT_EQ(*text, "{\n  \"schema\": \"tunsel.imposition-presets/1\",\n  \"presets\": []\n}");
  auto read = load_preset_file(*text);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->presets.empty());
}

TEST(PresetFile, ReadsDefaultsAndOptionalForms) {
  // An unknown key such as "note" is accepted at preset level, although the outer object, the
  // setup and aero_cut refuse unknown keys in the cases further down. A null cutter reads as no
  // cutter.
  auto empty_setup = load_preset_file(one_preset("{}", R"(, "cutter": null, "note": 1)"));
  ASSERT_TRUE(empty_setup.has_value()) << english(empty_setup.error());
  EXPECT_EQ(empty_setup->presets.at(0).setup, default_setup());
  EXPECT_FALSE(empty_setup->presets.at(0).cutter.has_value());

  // Only job is given for aero_cut, so machine 0 and rotate_artwork false must be filled in by the
  // reader. The finishing mode is given as an object with one null member, which has to mean the
  // same as the plain string "FREE" that the writer uses.
  auto selection = load_preset_file(
      one_preset(R"({"aero_cut": {"job": 223}, "columns": 3, "rows": 7, "finishing":)"
                 R"( {"FREE": null}, "crop_marks":)"
                 R"( false, "rotate_items": false})"));
  ASSERT_TRUE(selection.has_value()) << english(selection.error());
  const app::Setup& setup = selection->presets.at(0).setup;
  ASSERT_TRUE(setup.aero_cut.has_value());
  EXPECT_EQ(setup.aero_cut->job, 223);
  EXPECT_EQ(setup.aero_cut->machine, 0);
  EXPECT_FALSE(setup.aero_cut->rotate_artwork);
  EXPECT_EQ(setup.columns, 3u);
  EXPECT_EQ(setup.finishing, FinishingMode::Free);

  // An explicit null is accepted and leaves the value unset, even for aero_cut, which the writer
  // would omit instead.
  auto null_selection = load_preset_file(one_preset(R"({"aero_cut": null, "columns": null})"));
  ASSERT_TRUE(null_selection.has_value());
  EXPECT_FALSE(null_selection->presets.at(0).setup.aero_cut.has_value());
  EXPECT_FALSE(null_selection->presets.at(0).setup.columns.has_value());
}

struct BadFile {
  const char* name;
  std::string text;
  std::string message;  // the whole English message, or its start when it ends in "…"
};

TEST(PresetFile, RefusesEachFaultWithItsMessage) {
  const std::string kInvalid = "Invalid preset file: ";
  const std::string kIds = "Preset IDs must be unique, and names must not be empty.";
  // An open prefix for cases that spell out their own preset objects. Each of them has to close
  // the list and the outer object with `]}`.
  const std::string schema = R"({"schema": "tunsel.imposition-presets/1", "presets": [)";
  const BadFile cases[] = {
      {"syntax", "{", kInvalid + "EOF while parsing an object at line 1 column 1"},
      {"bom", "\xEF\xBB\xBF" + one_preset("{}"), kInvalid + "expected value at line 1 column 1"},
      {"trailing text", one_preset("{}") + " x",
       kInvalid + "trailing characters at line 1 column 1…"},
      {"outer key", R"({"schema": "tunsel.imposition-presets/1", "presets": [], "x": 1})",
       kInvalid + "unknown field `x`…"},
      {"setup key", one_preset(R"({"colour": 1})"), kInvalid + "unknown field `colour`…"},
      {"selection key", one_preset(R"({"aero_cut": {"job": 220, "x": 1}})"),
       kInvalid + "unknown field `x`…"},
      {"selection without job", one_preset(R"({"aero_cut": {"machine": 1}})"),
       kInvalid + "missing field `job`…"},
      {"columns float", one_preset(R"({"columns": 4.0})"),
       kInvalid + "invalid type: floating point `4.0`…"},
      {"columns negative", one_preset(R"({"columns": -1})"),
       kInvalid + "invalid value: integer `-1`…"},
      {"columns text", one_preset(R"({"columns": "Auto"})"), kInvalid + "invalid type: string…"},
      {"sheet of three", one_preset(R"({"sheet": [1, 2, 3]})"), kInvalid + "invalid length 3…"},
      {"duplicate key", one_preset(R"({"bleed": 1, "bleed": 2})"),
       kInvalid + "duplicate field `bleed`…"},
      {"category case", schema + R"({"id": "a", "name": "b", "category": "custom", "setup": {}}]})",
       kInvalid + "unknown variant `custom`…"},
      {"missing setup", schema + R"({"id": "a", "name": "b", "category": "Custom"}]})",
       kInvalid + "missing field `setup`…"},
      {"schema version", R"({"schema": "tunsel.imposition-presets/2", "presets": []})",
       "Unsupported preset schema: tunsel.imposition-presets/2"},
      {"blank id", schema + R"({"id": "  ", "name": "b", "category": "Custom", "setup": {}}]})",
       kIds},
      {"blank name",
       schema + R"({"id": "a", "name": "\u3000", "category": "Custom", "setup": {}}]})", kIds},
      {"repeated id",
       schema + R"({"id": "a", "name": "b", "category": "Custom", "setup": {}},)"
                R"({"id": "a", "name": "c", "category": "Custom", "setup": {}}]})",
       kIds},
      {"second setup fails",
       schema + R"({"id": "a", "name": "b", "category": "Custom", "setup": {}},)"
                R"({"id": "b", "name": "c", "category": "Custom",)"
                R"( "setup": {"layout": "step_and_repeat"}}]})",
       "Unsupported layout or bleed type."},
      {"size check", one_preset(R"({"item": [0, 50]})"),
       "Sheet and finished sizes must be positive numbers."},
  };
  for (const BadFile& c : cases) {
    auto read = load_preset_file(c.text);
    ASSERT_FALSE(read.has_value()) << c.name;
    const std::string got = english(read.error());
    // The ellipsis takes three bytes in UTF-8, so cutting three bytes leaves exactly the fixed
    // start: "unknown field `x`…" becomes "unknown field `x`". What follows in the real message
    // may change without breaking the test.
    if (c.message.ends_with("…")) {
      const std::string start = c.message.substr(0, c.message.size() - 3);
      EXPECT_TRUE(got.starts_with(start)) << c.name << ": " << got;
      // The position itself is not fixed for these cases, but the message must still give one.
      EXPECT_NE(got.find(" at line "), std::string::npos) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.message) << c.name;
    }
  }
}

TEST(PresetFile, IdsCompareAsWritten) {
  const std::string schema = R"({"schema": "tunsel.imposition-presets/1", "presets": [)";
  auto read = load_preset_file(schema +
                               R"({"id": "a", "name": "b", "category": "Cards", "setup": {}},)"
                               R"({"id": " a", "name": "c", "category": "Uchida", "setup": {}}]})");
  // "a" and " a" are different ids: they are neither trimmed for the comparison nor when stored.
  // Categories also stay as written here, while the local library turns them into Custom.
  ASSERT_TRUE(read.has_value()) << english(read.error());
  EXPECT_EQ(read->presets.at(1).id, " a");
  EXPECT_EQ(read->presets.at(1).category, PresetCategory::Uchida);
}

}  // namespace
}  // namespace tunsel::app
