// Imposition presets and the preset file that stores them ("presets.json" and exported single
// presets): schema "tunsel.imposition-presets/1", written pretty with two spaces, read by the
// strict request reader and checked whole before any preset is used.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-app/imposition/setup.h"
#include "tunsel-app/ui_text.h"

namespace tunsel::app {

inline constexpr std::string_view kPresetSchema = "tunsel.imposition-presets/1";

enum class PresetCategory : std::uint8_t { Sra3, Cards, A, B, Other, Brochures, Uchida, Custom };

inline constexpr std::array<std::string_view, 8> kPresetCategoryNames{
    "Sra3", "Cards", "A", "B", "Other", "Brochures", "Uchida", "Custom"};

std::string_view preset_category_name(PresetCategory category);

// The cutter and factory job whose size a preset follows (without its offsets and barcode).
struct CutterReference {
  std::string model;
  std::uint16_t job = 0;
  std::string source;  // kept and written back unchanged

  friend bool operator==(const CutterReference&, const CutterReference&) = default;
};

struct Preset {
  std::string id;
  std::string name;
  PresetCategory category = PresetCategory::Custom;
  Setup setup;
  std::optional<CutterReference> cutter;

  friend bool operator==(const Preset&, const Preset&) = default;
};

struct PresetFile {
  std::string schema{kPresetSchema};
  std::vector<Preset> presets;
};

// The file's text: no line feed after the closing brace, "aero_cut" and "cutter" left out when
// absent, whole numbers of length with ".0".
std::expected<std::string, UiMessage> serialize_preset_file(const PresetFile& file);

// The whole file or a message: "Invalid preset file: {0}" (the reader's fault with its line and
// column), "Unsupported preset schema: {0}", "Preset IDs must be unique, and names must not be
// empty.", or the setup check's message of the first preset that fails `plan_setup`.
std::expected<PresetFile, UiMessage> load_preset_file(std::string_view bytes);

// One setup object by the file's rules (missing keys take the defaults, unknown keys are
// refused), for tools that hand a setup alone; the error is the reader's fault with its line
// and column.
std::expected<Setup, std::string> read_setup_text(std::string_view text);
// The setup object as the file writes it.
platform::json::Json setup_to_json(const Setup& setup);

}  // namespace tunsel::app
