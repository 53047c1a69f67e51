// The desktop settings: six user choices kept in "settings.json" in the settings folder.
//
// Reading never fails: a missing file gives the defaults silently, an unreadable or invalid
// one gives the defaults and one message for the user. Writing replaces the whole file in one
// step, through a temporary that takes the file's name only when complete.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tunsel-app/ui_text.h"

namespace tunsel::app {

enum class LengthUnit : std::uint8_t { Millimetres, Centimetres, Inches, Points };
enum class Appearance : std::uint8_t { System, Light, Dark };

struct Settings {
  Language language = Language::System;
  LengthUnit unit = LengthUnit::Millimetres;
  Appearance appearance = Appearance::System;
  bool page_boxes = true;
  bool mcp_enabled = false;
  std::uint16_t mcp_port = 38489;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The language codes ("pl" … "fr", "system") are the languages' own.
using i18n::language_code;
using i18n::language_from_code;

// The codes the file writes: "mm", "cm", "in", "pt"; "system", "light", "dark".
std::string_view unit_code(LengthUnit unit);
std::string_view appearance_code(Appearance appearance);
std::optional<LengthUnit> unit_from_code(std::string_view code);
std::optional<Appearance> appearance_from_code(std::string_view code);

// "Tunsel/settings.json" under the settings folder of the system (platform/os/user_folders.h);
// none when there is none (APPDATA set to the empty text).
std::optional<std::filesystem::path> default_settings_path();

struct LoadedSettings {
  Settings settings;
  std::optional<UiMessage> notice;  // why the defaults are used, when they are
};

LoadedSettings load_settings(const std::filesystem::path& path);

// The file text: two-space indentation, keys in field order, a final line feed.
std::string settings_file_text(const Settings& settings);

// Creates the folder, then writes the file through a temporary beside it; on failure the
// temporary is gone and the previous file is as it was. The error is the system's text.
std::expected<void, std::string> save_settings(const std::filesystem::path& path,
                                               const Settings& settings);

}  // namespace tunsel::app
