// STUB (English only): the lookup of interface texts and the filling of {0}, {1} …
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tunsel-i18n/language.h"

namespace tunsel::i18n {

// The catalogue's text for `english`, or `english` itself (here always the latter).
std::string_view lookup_translation(Language language, std::string_view english);
// The looked-up template with {N} replaced by args[N].
std::string translate(Language language, std::string_view english_template,
                      std::span<const std::string> args);

}  // namespace tunsel::i18n
