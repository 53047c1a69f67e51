// The interface language setting and the language names that lead to it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tunsel::i18n {

// The language setting, in the order the settings record numbers it. `System` stands for
// the language the user's system prefers, found once per process.
enum class Language : std::uint8_t {
  Polish,
  English,
  Ukrainian,
  German,
  Czech,
  Slovak,
  French,
  System,
};

// The languages that have a catalogue, in catalogue order (en, pl, uk, de, cs, sk, fr).
inline constexpr std::array<Language, 7> kCatalogLanguages = {
    Language::English, Language::Polish, Language::Ukrainian, Language::German,
    Language::Czech,   Language::Slovak, Language::French,
};

// The code the settings file writes: "pl", "en", "uk", "de", "cs", "sk", "fr" or "system".
std::string_view language_code(Language language);

// The language written as `code` in the settings file (exact, lower case), or none.
std::optional<Language> language_from_code(std::string_view code);

// The position of the language's catalogue (English 0 … French 6); `System` must be
// resolved first (see resolve_language).
std::size_t catalog_index(Language language);

// The language of a system language name such as "pl-PL", "en_US.UTF-8" or "de@euro": white
// space trimmed, the name cut at the first '-', '.', '@' or '_', and the two letters left
// compared without regard to case. Anything else (ukr, zh-Hans-CN, ua, "") gives none.
std::optional<Language> language_from_tag(std::string_view tag);

}  // namespace tunsel::i18n
