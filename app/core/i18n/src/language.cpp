/*
 * Maps between language values, settings codes, catalogue positions and system language names,
 * with one table behind every direction. Each lookup is a linear scan of that table, which has no
 * row for `System`, so both code functions handle that value outside the scan. A system name is
 * first reduced to two lower-case letters and then matched against the same codes.
 */
#include "tunsel-i18n/language.h"

#include <cstddef>

namespace tunsel::i18n {
namespace {

struct LanguageRow {
  Language language;
  std::string_view code;
  std::size_t catalog;
};

// Setting order, with each language's file code and catalogue position.
constexpr LanguageRow kLanguages[] = {
    {Language::Polish, "pl", 1}, {Language::English, "en", 0}, {Language::Ukrainian, "uk", 2},
    {Language::German, "de", 3}, {Language::Czech, "cs", 4},   {Language::Slovak, "sk", 5},
    {Language::French, "fr", 6},
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view language_code(Language language) {
  for (const LanguageRow& row : kLanguages) {
    if (row.language == language) return row.code;
  }
  return "system";
}

std::optional<Language> language_from_code(std::string_view code) {
  if (code == "system") return Language::System;
  for (const LanguageRow& row : kLanguages) {
    if (row.code == code) return row.language;
  }
  return std::nullopt;
}

std::size_t catalog_index(Language language) {
  for (const LanguageRow& row : kLanguages) {
    if (row.language == language) return row.catalog;
  }
  // Position 0 is the English catalogue, so a `System` that reaches this point unresolved yields a
  // valid index.
  return 0;
}

std::optional<Language> language_from_tag(std::string_view tag) {
  while (!tag.empty() && is_space(tag.front())) tag.remove_prefix(1);
  while (!tag.empty() && is_space(tag.back())) tag.remove_suffix(1);
  const std::size_t cut = tag.find_first_of("-.@_");
  // Without a separator `cut` is npos and the whole name is kept, while "-pl" is cut at 0 and
  // leaves nothing.
  const std::string_view primary = tag.substr(0, cut);
  if (primary.size() != 2) return std::nullopt;
  const char lower[2] = {ascii_lower(primary[0]), ascii_lower(primary[1])};
  const std::string_view code(lower, 2);
  for (const LanguageRow& row : kLanguages) {
    if (row.code == code) return row.language;
  }
  return std::nullopt;
}

}  // namespace tunsel::i18n
