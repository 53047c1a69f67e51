// What the imposition panel's driver commands share: the language option, whole-number
// options and presets as JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-app/imposition/preset_file.h"
#include "tunsel-cli/report.h"

namespace tunsel::dev {

// "--language L": one of the catalogue codes; English when not given.
std::expected<i18n::Language, cli::CliError> parse_language_option(const std::string& code);

std::optional<std::uint64_t> parse_whole_number(const std::string& text);

// "[FILE] [--language L]": at most one file and the language.
struct FileAndLanguage {
  std::optional<std::string> file;
  i18n::Language language = i18n::Language::English;
};
std::expected<FileAndLanguage, cli::CliError> parse_file_and_language(
    std::span<const std::string> args, std::string_view usage);

// {"id", "name", "category"} and, with `language`, "display_name" and "origin_label", then
// "sheet_format", "setup" and "cutter".
platform::json::Json preset_json(const app::Preset& preset, std::optional<i18n::Language> language);

}  // namespace tunsel::dev
