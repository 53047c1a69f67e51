/*
 * Loads the program's settings from a JSON file and writes them back as one. Loading yields usable
 * settings in each case it handles: a missing file gives plain defaults, while one that is
 * unreadable, too large or invalid gives defaults together with a message for the user. The two
 * code tables serve the reader, the writer and the public conversions, so saved text uses the
 * spellings that loading accepts. Saving builds the whole text first and then replaces the file in
 * one atomic write.
 */
#include "tunsel-app/settings.h"

#include <array>

#include "platform/json/request_reader.h"
#include "platform/json/request_record.h"
#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"
#include "platform/os/process.h"
#include "platform/os/read_file.h"
#include "platform/os/user_folders.h"
#include "tunsel-app/limits.h"

namespace tunsel::app {
namespace {

namespace json = platform::json;

// A code's position is cast to and from LengthUnit, so the order here has to follow the enum's
// values: "in" at index 2 becomes the enumerator whose value is 2. The same holds for kAppearances
// and Appearance.
constexpr std::array<std::string_view, 4> kUnits{"mm", "cm", "in", "pt"};
constexpr std::array<std::string_view, 3> kAppearances{"system", "light", "dark"};

// Compares exactly, so "MM" does not match "mm".
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& codes,
                                    std::string_view code) {
  for (std::size_t i = 0; i < N; ++i) {
    if (codes[i] == code) return i;
  }
  return std::nullopt;
}

// Every string names a language: the codes the program does not know stand for the system's.
std::expected<Language, json::ReadError> read_language(const json::RequestValue& value) {
  auto code = json::read_string(value);
  if (!code) return std::unexpected(std::move(code.error()));
  // An unknown code is not an error here, so it cannot cost the user the other settings in the
  // file; a value that is no string still is one.
  return language_from_code(*code).value_or(Language::System);
}

// Exactly one of `codes`, as a string: unlike a request's enumerations, never a map.
template <class Enum, std::size_t N>
std::expected<Enum, json::ReadError> read_code(const json::RequestValue& value,
                                               const std::array<std::string_view, N>& codes) {
  auto text = json::read_string(value);
  if (!text) return std::unexpected(std::move(text.error()));
  auto index = index_of(codes, *text);
  if (!index) return std::unexpected(json::unknown_variant(*text, value.last(), codes));
  return static_cast<Enum>(*index);
}

// Also as an array of up to six values in key order; other keys are skipped.
const json::RecordReader<Settings> kSettingsReader{
    "Settings",
    {{"language", &Settings::language, read_language},
     {"unit", &Settings::unit,
      [](const json::RequestValue& v) { return read_code<LengthUnit>(v, kUnits); }},
     {"appearance", &Settings::appearance,
      [](const json::RequestValue& v) { return read_code<Appearance>(v, kAppearances); }},
     {"page_boxes", &Settings::page_boxes},
     {"mcp_enabled", &Settings::mcp_enabled},
     {"mcp_port", &Settings::mcp_port}}};

// The template goes into the message unfilled, next to its arguments: the path for {0} and the
// reason for {1}. A new template has to keep that order.
LoadedSettings defaults_with(std::string_view english_template, const std::filesystem::path& path,
                             std::string reason) {
  return LoadedSettings{Settings{},
                        UiMessage::templ(english_template, {UiMessage::text(path.string()),
                                                            UiMessage::text(std::move(reason))})};
}

}  // namespace

// The remainder keeps the index inside the table even for a value outside the enum: 5 gives "cm".
// It has to equal the table's size, so a new unit changes both.
std::string_view unit_code(LengthUnit unit) { return kUnits[static_cast<std::size_t>(unit) % 4]; }

std::string_view appearance_code(Appearance appearance) {
  return kAppearances[static_cast<std::size_t>(appearance) % 3];
}

std::optional<LengthUnit> unit_from_code(std::string_view code) {
  auto index = index_of(kUnits, code);
  if (!index) return std::nullopt;
  return static_cast<LengthUnit>(*index);
}

std::optional<Appearance> appearance_from_code(std::string_view code) {
  auto index = index_of(kAppearances, code);
  if (!index) return std::nullopt;
  return static_cast<Appearance>(*index);
}

// Only names the file and creates nothing; save_settings makes the folder when it is needed.
std::optional<std::filesystem::path> default_settings_path() {
  auto base = platform::os::settings_base_folder();
  if (!base) return std::nullopt;
  return *base / "Tunsel" / "settings.json";
}

LoadedSettings load_settings(const std::filesystem::path& path) {
  // One byte past the limit tells a file that is too large.
  auto text = platform::os::read_file_prefix(path, limits::kMaxSettingsFileBytes + 1);
  if (!text) {
    // A missing file is a normal state, so the defaults come without a message.
    if (text.error().missing) return LoadedSettings{};
    return defaults_with("Cannot read settings file {0}: {1}", path,
                         std::move(text.error().reason));
  }
  constexpr std::string_view kInvalid = "Settings file {0} is not valid ({1}). Defaults are used.";
  // A larger file arrives cut after the extra byte. Testing the size before parsing makes the
  // message name the size and not a JSON error in the cut text.
  if (text->size() > limits::kMaxSettingsFileBytes) {
    return defaults_with(kInvalid, path, "the file is larger than 1 MiB");
  }
  auto root = json::parse_request(*text);
  if (!root) return defaults_with(kInvalid, path, root.error().text());
  // All or nothing: if the reader fails, the values that were readable are dropped too and the
  // defaults stand for every field.
  auto settings = kSettingsReader(*root);
  if (!settings) return defaults_with(kInvalid, path, settings.error().text());
  return LoadedSettings{*settings, std::nullopt};
}

// The keys have to stay the same as those in kSettingsReader, or a saved value would be skipped as
// unknown at the next load.
std::string settings_file_text(const Settings& s) {
  json::Json out = json::Json::object();
  out["language"] = language_code(s.language);
  out["unit"] = unit_code(s.unit);
  out["appearance"] = appearance_code(s.appearance);
  out["page_boxes"] = s.page_boxes;
  out["mcp_enabled"] = s.mcp_enabled;
  out["mcp_port"] = s.mcp_port;
  return json::write_pretty(out) + "\n";
}

std::expected<void, std::string> save_settings(const std::filesystem::path& path,
                                               const Settings& settings) {
  std::error_code error;
  // A bare file name such as "settings.json" has no parent folder to create.
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(error.message());
  }
  const std::string text = settings_file_text(settings);
  auto written = platform::os::write_file_atomically(path, std::as_bytes(std::span(text)));
  if (!written) {
    const auto& failure = written.error();
    // An error number of 0 means there is no system code to look up, so the failure's own message
    // is used.
    return std::unexpected(failure.error_number != 0
                               ? platform::os::system_error_text(failure.error_number)
                               : failure.message);
  }
  return {};
}

}  // namespace tunsel::app
