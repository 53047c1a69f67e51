#include "tunsel-app/settings.h"

#include <array>

#include "platform/json/request_reader.h"
#include "platform/os/atomic_file.h"
#include "platform/os/process.h"
#include "platform/os/read_file.h"
#include "platform/os/user_folders.h"
#include "tunsel-app/limits.h"

namespace tunsel::app {
namespace {

namespace json = platform::json;

constexpr std::array<std::string_view, 4> kUnits{"mm", "cm", "in", "pt"};
constexpr std::array<std::string_view, 3> kAppearances{"system", "light", "dark"};
constexpr std::array<std::string_view, 6> kKeys{"language",   "unit",        "appearance",
                                                "page_boxes", "mcp_enabled", "mcp_port"};

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& codes,
                                    std::string_view code) {
  for (std::size_t i = 0; i < N; ++i) {
    if (codes[i] == code) return i;
  }
  return std::nullopt;
}

using Read = std::expected<void, json::ReadError>;

Read read_string(const json::RequestValue& value, std::string& out) {
  if (value.kind() != json::ValueKind::String) {
    return std::unexpected(json::invalid_type(value, "a string"));
  }
  out = value.string();
  return {};
}

template <std::size_t N>
Read read_code(const json::RequestValue& value, const std::array<std::string_view, N>& codes,
               std::size_t& out) {
  std::string text;
  if (auto read = read_string(value, text); !read) return read;
  auto index = index_of(codes, text);
  if (!index) return std::unexpected(json::unknown_variant(text, value.last(), codes));
  out = *index;
  return {};
}

Read read_boolean(const json::RequestValue& value, bool& out) {
  if (value.kind() != json::ValueKind::Boolean) {
    return std::unexpected(json::invalid_type(value, "a boolean"));
  }
  out = value.boolean();
  return {};
}

Read read_port(const json::RequestValue& value, std::uint16_t& out) {
  if (value.kind() == json::ValueKind::NegativeInteger ||
      (value.kind() == json::ValueKind::UnsignedInteger && value.unsigned_integer() > 65535)) {
    return std::unexpected(json::invalid_value(value, "u16"));
  }
  if (value.kind() != json::ValueKind::UnsignedInteger) {
    return std::unexpected(json::invalid_type(value, "u16"));
  }
  out = static_cast<std::uint16_t>(value.unsigned_integer());
  return {};
}

// The value of key number `key` (in kKeys order) into its field.
Read read_field(std::size_t key, const json::RequestValue& value, Settings& settings) {
  switch (key) {
    case 0: {
      std::string code;
      if (auto read = read_string(value, code); !read) return read;
      settings.language = language_from_code(code).value_or(Language::System);
      return {};
    }
    case 1: {
      std::size_t index = 0;
      if (auto read = read_code(value, kUnits, index); !read) return read;
      settings.unit = static_cast<LengthUnit>(index);
      return {};
    }
    case 2: {
      std::size_t index = 0;
      if (auto read = read_code(value, kAppearances, index); !read) return read;
      settings.appearance = static_cast<Appearance>(index);
      return {};
    }
    case 3: return read_boolean(value, settings.page_boxes);
    case 4: return read_boolean(value, settings.mcp_enabled);
    default: return read_port(value, settings.mcp_port);
  }
}

std::expected<Settings, json::ReadError> read_settings(const json::RequestValue& root) {
  Settings settings;
  if (root.kind() == json::ValueKind::Array) {
    const auto elements = root.elements();
    if (elements.size() > kKeys.size()) {
      return std::unexpected(
          json::invalid_length(elements.size(), "fewer elements in array", root.last()));
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (auto read = read_field(i, elements[i], settings); !read) {
        return std::unexpected(read.error());
      }
    }
    return settings;
  }
  if (root.kind() != json::ValueKind::Object) {
    return std::unexpected(json::invalid_type(root, "struct Settings"));
  }
  std::array<bool, kKeys.size()> seen{};
  for (const json::RequestMember& member : root.members()) {
    auto key = index_of(kKeys, member.key);
    if (!key) continue;
    if (seen[*key]) return std::unexpected(json::duplicate_field(member));
    seen[*key] = true;
    if (auto read = read_field(*key, member.value, settings); !read) {
      return std::unexpected(read.error());
    }
  }
  return settings;
}

LoadedSettings defaults_with(std::string_view english_template, const std::filesystem::path& path,
                             std::string reason) {
  return LoadedSettings{Settings{},
                        UiMessage::templ(english_template, {UiMessage::text(path.string()),
                                                            UiMessage::text(std::move(reason))})};
}

}  // namespace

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

std::optional<std::filesystem::path> default_settings_path() {
  auto base = platform::os::settings_base_folder();
  if (!base) return std::nullopt;
  return *base / "Tunsel" / "settings.json";
}

LoadedSettings load_settings(const std::filesystem::path& path) {
  // One byte past the limit tells a file that is too large.
  auto text = platform::os::read_file_prefix(path, limits::kMaxSettingsFileBytes + 1);
  if (!text) {
    if (text.error().missing) return LoadedSettings{};
    return defaults_with("Cannot read settings file {0}: {1}", path,
                         std::move(text.error().reason));
  }
  constexpr std::string_view kInvalid = "Settings file {0} is not valid ({1}). Defaults are used.";
  if (text->size() > limits::kMaxSettingsFileBytes) {
    return defaults_with(kInvalid, path, "the file is larger than 1 MiB");
  }
  auto root = json::parse_request(*text);
  if (!root) return defaults_with(kInvalid, path, root.error().text());
  auto settings = read_settings(*root);
  if (!settings) return defaults_with(kInvalid, path, settings.error().text());
  return LoadedSettings{*settings, std::nullopt};
}

std::string settings_file_text(const Settings& s) {
  std::string out = "{\n";
  out += "  \"language\": \"" + std::string(language_code(s.language)) + "\",\n";
  out += "  \"unit\": \"" + std::string(unit_code(s.unit)) + "\",\n";
  out += "  \"appearance\": \"" + std::string(appearance_code(s.appearance)) + "\",\n";
  out += std::string("  \"page_boxes\": ") + (s.page_boxes ? "true" : "false") + ",\n";
  out += std::string("  \"mcp_enabled\": ") + (s.mcp_enabled ? "true" : "false") + ",\n";
  out += "  \"mcp_port\": " + std::to_string(s.mcp_port) + "\n}\n";
  return out;
}

std::expected<void, std::string> save_settings(const std::filesystem::path& path,
                                               const Settings& settings) {
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(error.message());
  }
  const std::string text = settings_file_text(settings);
  auto written = platform::os::write_file_atomically(path, std::as_bytes(std::span(text)));
  if (!written) {
    const auto& failure = written.error();
    return std::unexpected(failure.error_number != 0
                               ? platform::os::system_error_text(failure.error_number)
                               : failure.message);
  }
  return {};
}

}  // namespace tunsel::app
