/*
 * Turns the text arguments of the imposition commands into checked values, and presets into JSON.
 * The parsers hand errors back to the caller and print nothing. `parse_file_and_language` relies
 * on `parse_language_option` for the language, so both refuse the same codes.
 */
#include "imposition_options.h"

#include <charconv>

#include "output.h"
#include "tunsel-app/imposition/builtin_presets.h"

namespace tunsel::dev {

std::expected<i18n::Language, cli::CliError> parse_language_option(const std::string& code) {
  const std::optional<i18n::Language> language = i18n::language_from_code(code);
  // Language::System is refused like an unknown code, so that callers get a definite language.
  if (!language || *language == i18n::Language::System)
    return std::unexpected(
        invalid_option("unknown language: " + code, "one of en, pl, uk, de, cs, sk, fr"));
  return *language;
}

// Takes decimal digits only and needs all of the text: "12" gives 12, while "", "-1", "+1", "12x"
// and a number above 18446744073709551615 give nothing.
std::optional<std::uint64_t> parse_whole_number(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::expected<FileAndLanguage, cli::CliError> parse_file_and_language(
    std::span<const std::string> args, std::string_view usage) {
  FileAndLanguage parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--language") {
      if (i + 1 >= args.size()) return std::unexpected(invalid_option("--language needs a value"));
      auto language = parse_language_option(args[++i]);
      if (!language) return std::unexpected(language.error());
      // A repeated `--language` replaces the earlier one, whereas a second file is an error.
      parsed.language = *language;
    } else if (args[i].starts_with("--") || parsed.file) {
      return std::unexpected(invalid_option("unknown argument: " + args[i], std::string(usage)));
    } else {
      parsed.file = args[i];
    }
  }
  return parsed;
}

platform::json::Json preset_json(const app::Preset& preset,
                                 std::optional<i18n::Language> language) {
  platform::json::Json out = platform::json::Json::object();
  out["id"] = preset.id;
  out["name"] = preset.name;
  // Both texts depend on the language, so without one the keys are left out, not set to null.
  if (language) {
    out["display_name"] = app::preset_display_name(preset, *language);
    out["origin_label"] = app::preset_origin_label(preset, *language);
  }
  out["category"] = app::preset_category_name(preset.category);
  out["sheet_format"] = app::sheet_format_name(preset.setup);
  out["setup"] = app::setup_to_json(preset.setup);
  if (preset.cutter) {
    out["cutter"] = platform::json::Json{{"model", preset.cutter->model},
                                         {"job", preset.cutter->job},
                                         {"source", preset.cutter->source}};
  } else {
    out["cutter"] = nullptr;
  }
  return out;
}

}  // namespace tunsel::dev
