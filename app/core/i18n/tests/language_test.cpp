/*
 * Checks the mapping of names and codes to languages and the choice of the system language. The
 * rules are tested on fixed inputs, including the POSIX variables, which are passed as plain
 * arguments so that the real environment plays no part. Only the detection itself depends on the
 * machine, and there the tests check what must hold anywhere.
 */
#include "tunsel-i18n/language.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tunsel-i18n/system_language.h"

namespace tunsel::i18n {
namespace {

TEST(LanguageFromTag, TakesTheTwoLettersBeforeTheFirstSeparator) {
  const struct {
    std::string_view tag;
    std::optional<Language> expected;
  } cases[] = {
      {"pl-PL", Language::Polish},
      {"en_US.UTF-8", Language::English},
      {"EN", Language::English},
      {"de@euro", Language::German},
      {"  de \t", Language::German},
      {"uk_UA", Language::Ukrainian},
      {"cs-CZ", Language::Czech},
      {"Sk", Language::Slovak},
      {"fr_CA", Language::French},
      {"ukr", std::nullopt},
      {"zh-Hans-CN", std::nullopt},
      {"ua", std::nullopt},
      {"", std::nullopt},
      {"C", std::nullopt},
      {"-pl", std::nullopt},
      {"sy", std::nullopt},
  };
  // The tag is printed on failure, as the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(language_from_tag(c.tag), c.expected) << c.tag;
}

TEST(LanguageCodes, RoundTripEveryValueAndRefuseOtherSpellings) {
  for (Language language :
       {Language::Polish, Language::English, Language::Ukrainian, Language::German, Language::Czech,
        Language::Slovak, Language::French, Language::System}) {
    // An unknown code would give an empty optional, which differs from every language, so this
    // also checks that the code is recognised.
    EXPECT_EQ(language_from_code(language_code(language)), language);
  }
  EXPECT_EQ(language_from_code("PL"), std::nullopt);
  EXPECT_EQ(language_from_code("pl-PL"), std::nullopt);
  EXPECT_EQ(language_from_code(""), std::nullopt);
  // The array in the header and the positions in the language table are written separately; this
  // loop fails if their orders drift apart.
  for (std::size_t i = 0; i < kCatalogLanguages.size(); ++i) {
    EXPECT_EQ(catalog_index(kCatalogLanguages[i]), i);
  }
}

TEST(SystemLanguage, EnvironmentEntriesInOrderWithoutEmptyCOrPosix) {
  // A null LC_ALL and an empty LC_MESSAGES both add nothing, so LANG follows directly after the
  // three entries of LANGUAGE.
  EXPECT_EQ(preferred_languages_from_environment("zh_CN:de_DE:en_US", nullptr, "", "pl_PL"),
            (std::vector<std::string>{"zh_CN", "de_DE", "en_US", "pl_PL"}));
  // Only the exact names "C" and "POSIX" are dropped, so "C.UTF-8" stays in the list.
  // language_from_tag refuses it later, because a single letter is left before the dot.
  EXPECT_EQ(preferred_languages_from_environment("::C:POSIX:", "C", "POSIX", "C.UTF-8"),
            (std::vector<std::string>{"C.UTF-8"}));
  EXPECT_EQ(preferred_languages_from_environment(nullptr, nullptr, nullptr, nullptr),
            std::vector<std::string>{});
}

TEST(SystemLanguage, FirstKnownNameWinsElseEnglish) {
  // "zh-CN" maps to no known language and is passed over; "de-DE" then wins over the later
  // "en-US".
  const std::vector<std::string> german{"zh-CN", "de-DE", "en-US"};
  EXPECT_EQ(language_from_preferences(german), Language::German);
  const std::vector<std::string> japanese{"ja-JP"};
  EXPECT_EQ(language_from_preferences(japanese), Language::English);
  EXPECT_EQ(language_from_preferences({}), Language::English);
  // The detected language varies with the machine, so the test only asks that it is a concrete one
  // and that resolving `System` agrees with it.
  EXPECT_NE(detect_system_language(), Language::System);
  EXPECT_EQ(resolve_language(Language::System), detect_system_language());
  EXPECT_EQ(resolve_language(Language::Czech), Language::Czech);
}

}  // namespace
}  // namespace tunsel::i18n
