// Which language the "system" setting stands for.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-i18n/language.h"

namespace tunsel::i18n {

// The user's preferred interface language names, most preferred first. On Windows the
// user's preferred UI languages; elsewhere the entries of LANGUAGE (colon-separated), then
// LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> preferred_ui_languages();

// The POSIX rule of preferred_ui_languages on the four variables' values (null or empty
// when unset): every non-empty entry that is neither "C" nor "POSIX", in order.
std::vector<std::string> preferred_languages_from_environment(const char* language,
                                                              const char* lc_all,
                                                              const char* lc_messages,
                                                              const char* lang);

// The first name that language_from_tag knows, or English.
Language language_from_preferences(std::span<const std::string> names);

// The language `System` stands for (never `System`), found on the first call and kept for
// the rest of the process. Safe to call from any thread.
Language detect_system_language();

// The language itself, or for `System` the detected one.
Language resolve_language(Language language);

}  // namespace tunsel::i18n
