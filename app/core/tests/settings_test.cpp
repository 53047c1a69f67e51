/*
 * Covers loading, saving and locating the settings file. Loading always hands back a usable record
 * in these tests: a missing file gives the defaults silently, while an unreadable or invalid one
 * gives the defaults plus a notice. Saving writes the whole record, so keys it does not know are
 * lost, and it must leave no temporary file behind. The path test sets environment variables to
 * steer where the file is looked for.
 */
#include "tunsel-app/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace tunsel::app {
namespace {

using testing::fresh_folder;
using testing::read_text;
using testing::ScopedEnv;
using testing::write_text;

// The exact text of saved defaults, with its final newline. A new field or a changed default has
// to be entered here too. The array form in the load cases lists its values in the same order as
// these keys.
constexpr std::string_view kDefaultsText =
    "{\n"
    "  \"language\": \"system\",\n"
    "  \"unit\": \"mm\",\n"
    "  \"appearance\": \"system\",\n"
    "  \"page_boxes\": true,\n"
    "  \"mcp_enabled\": false,\n"
    "  \"mcp_port\": 38489\n"
    "}\n";

// Gives an empty text when there is no notice, so it can be used in failure output without a
// check.
std::string notice_text(const LoadedSettings& loaded) {
  return loaded.notice ? localize_message(*loaded.notice, Language::English) : "";
}

struct LoadCase {
  const char* name;
  const char* text;
  Settings expected;
  const char* fault;  // part of the reader's description when invalid, else null
};

// Differs from the defaults in one field, to show that keys left out of the file keep their
// default values.
Settings with_mcp() {
  Settings s;
  s.mcp_enabled = true;
  return s;
}

// Changes each field except mcp_enabled, which is false by default as well. The object form and
// the array form must both give this record.
Settings polish_inches_dark() {
  Settings s;
  s.language = Language::Polish;
  s.unit = LengthUnit::Inches;
  s.appearance = Appearance::Dark;
  s.page_boxes = false;
  s.mcp_port = 0;
  return s;
}

class LoadSettingsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettingsTest, GivesTheRecordOrTheDefaultsWithTheFault) {
  const LoadCase& c = GetParam();
  const auto dir = fresh_folder("settings_test");
  const auto path = dir / "settings.json";
  write_text(path, c.text);
  const LoadedSettings loaded = load_settings(path);
  EXPECT_EQ(loaded.settings, c.expected);
  // A null fault means that the file must load without a notice, even when it holds unknown keys
  // or too few values.
  if (c.fault == nullptr) {
    EXPECT_FALSE(loaded.notice) << notice_text(loaded);
  } else {
    const std::string notice = notice_text(loaded);
    // The start and the end of the notice are fixed, and the reader's own description stands
    // between them. Only a part of that description is searched for below.
    EXPECT_TRUE(notice.starts_with("Settings file " + path.string() + " is not valid (")) << notice;
    EXPECT_TRUE(notice.ends_with("). Defaults are used.")) << notice;
    EXPECT_NE(notice.find(c.fault), std::string::npos) << notice;
    EXPECT_EQ(read_text(path), c.text) << "an invalid file stays untouched";
  }
}

// An unknown language such as "PL" quietly becomes system, but an unknown unit such as "MM"
// rejects the file. In that case page_boxes is read before the fault and must still fall back to
// its default, so no half-read record gets out. A short array leaves the rest at the defaults,
// while a seventh value is refused. Port 70000 is above the u16 limit of 65535, and column 19 is
// its last digit. The names become part of the test names, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSettingsTest,
    ::testing::Values(
        LoadCase{"empty_object", "{}", Settings{}, nullptr},
        LoadCase{"only_mcp", R"({"mcp_enabled": true})", with_mcp(), nullptr},
        LoadCase{"every_field",
                 R"({"language":"pl","unit":"in","appearance":"dark","page_boxes":false,)"
                 R"("mcp_enabled":false,"mcp_port":0})",
                 polish_inches_dark(), nullptr},
        LoadCase{"array_form", R"(["pl", "in", "dark", false, false, 0])", polish_inches_dark(),
                 nullptr},
        LoadCase{"short_array", R"(["system", "mm"])", Settings{}, nullptr},
        LoadCase{"upper_case_language_is_system", R"({"language":"PL"})", Settings{}, nullptr},
        LoadCase{"unknown_key_skipped", R"({"zoom": [1, {"a": 2}], "unit": "mm"})", Settings{},
                 nullptr},
        LoadCase{"empty_file", "", Settings{}, "EOF while parsing a value at line 1 column 0"},
        LoadCase{"upper_case_unit", R"({"page_boxes": false, "unit": "MM"})", Settings{},
                 "unknown variant `MM`, expected one of `mm`, `cm`, `in`, `pt` at line 1"},
        LoadCase{"language_number", R"({"language": 1})", Settings{},
                 "invalid type: integer `1`, expected a string"},
        LoadCase{"port_too_large", "{\n  \"mcp_port\": 70000\n}", Settings{},
                 "invalid value: integer `70000`, expected u16 at line 2 column 19"},
        LoadCase{"port_negative", R"({"mcp_port": -1})", Settings{}, "expected u16"},
        LoadCase{"duplicate_key", R"({"unit": "cm", "unit": "cm"})", Settings{},
                 "duplicate field `unit`"},
        LoadCase{"seven_values", R"(["pl","mm","system",true,false,1,2])", Settings{},
                 "invalid length 7"},
        LoadCase{"text_after_object", R"({} x)", Settings{}, "trailing characters"},
        LoadCase{"not_an_object", R"("pl")", Settings{}, "invalid type"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadSettings, MissingFileGivesDefaultsSilentlyAndCreatesNothing) {
  const auto dir = fresh_folder("settings_test");
  const LoadedSettings loaded = load_settings(dir / "settings.json");
  EXPECT_EQ(loaded.settings, Settings{});
  // Having no file yet is a normal state, so the user gets no notice and loading does not write
  // one.
  EXPECT_FALSE(loaded.notice);
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));
}

TEST(LoadSettings, UnreadableFileGivesTheSystemReason) {
  const auto dir = fresh_folder("settings_test");
  const auto path = dir / "settings.json";
  // A folder exists at the path but cannot be read as a file, so this must not be treated like a
  // missing file. The system's reason has to reach the notice.
  std::filesystem::create_directory(path);
  const LoadedSettings loaded = load_settings(path);
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_EQ(notice_text(loaded), "Cannot read settings file " + path.string() + ": Is a directory");
}

TEST(SaveSettings, WritesTheFileTextAndLeavesNoTemporary) {
  const auto dir = fresh_folder("settings_test");
  // Neither "new" nor "folder" exists yet, so saving must create both.
  const auto path = dir / "new" / "folder" / "settings.json";
  ASSERT_TRUE(save_settings(path, Settings{}));
  EXPECT_EQ(read_text(path), kDefaultsText);
  // Counts the entries beside the saved file. Exactly one means that no temporary was left in the
  // folder.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);

  // What is saved reads back, and a key of another program is gone after a save.
  write_text(path, R"({"unit": "cm", "window": 3})");
  // Takes the unit cm from the file and then changes only the language, so the read-back shows
  // that a loaded value and a changed one both survive the save.
  Settings changed = load_settings(path).settings;
  changed.language = Language::French;
  ASSERT_TRUE(save_settings(path, changed));
  EXPECT_EQ(load_settings(path).settings, changed);
  EXPECT_EQ(read_text(path).find("window"), std::string::npos);
}

TEST(SaveSettings, OverAFolderFailsAndChangesNothing) {
  const auto dir = fresh_folder("settings_test");
  const auto path = dir / "settings.json";
  std::filesystem::create_directory(path);
  // Something inside the folder shows whether a failed save removed or emptied what stood at the
  // target.
  write_text(path / "inside", "kept");
  auto saved = save_settings(path, Settings{});
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().empty());
  EXPECT_EQ(read_text(path / "inside"), "kept");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u) << "no temporary is left beside it";
}

TEST(SaveSettings, APlantedLinkAtTheOldTemporaryNameIsNotFollowed) {
  const auto dir = fresh_folder("settings_test");
  const auto victim = dir / "victim";
  write_text(victim, "precious");
  // If saving wrote to this fixed name and followed the link, the settings would replace the
  // victim's text.
  std::filesystem::create_symlink(victim, dir / "settings.json.tmp");
  ASSERT_TRUE(save_settings(dir / "settings.json", Settings{}));
  EXPECT_EQ(read_text(victim), "precious");
  EXPECT_EQ(read_text(dir / "settings.json"), kDefaultsText);
}

TEST(DefaultSettingsPath, FollowsAppDataThenTheConfigFolders) {
  struct Case {
    // An unset variable is nullopt, which differs from one that is set to an empty text.
    std::optional<std::string> appdata, xdg, home;
    std::optional<std::string> expected;
  };
  // APPDATA decides as soon as it is set: an empty value gives no path at all, even with the other
  // two present. An empty XDG_CONFIG_HOME counts as unset and falls through to .config under HOME.
  // With none of the three there is no path.
  const Case cases[] = {
      {"/w/roaming", "/x", "/h", "/w/roaming/Tunsel/settings.json"},
      {"", "/x", "/h", std::nullopt},
      {std::nullopt, "/x", "/h", "/x/Tunsel/settings.json"},
      {std::nullopt, "", "/h", "/h/.config/Tunsel/settings.json"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // All three variables are given in each pass, so values from the machine that runs the test
    // cannot affect the result.
    ScopedEnv appdata("APPDATA", c.appdata);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    const auto path = default_settings_path();
    EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.expected)
        << c.appdata.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tunsel::app
