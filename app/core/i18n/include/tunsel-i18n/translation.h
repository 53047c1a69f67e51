// Lookup of interface texts in the embedded catalogues and the filling of placeholders.
//
// Every text the desktop shows is written in the code as its English source text, which is
// the key of the seven catalogues. A text without an entry shows in English.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "tunsel-i18n/language.h"

namespace tunsel::i18n {

// The text of `english` in `language` (System resolved), or `english` itself when the
// catalogue has no such key. Keys compare byte for byte. Never allocates; the result lives
// as long as the program or as `english`.
std::string_view lookup_translation(Language language, std::string_view english);

// lookup_translation, as an owned copy.
std::string lookup_translation_owned(Language language, std::string_view english);

// The translated template with "{N}" (or "{+N}") replaced by the N-th argument. A brace
// text that is no such number, or a number past the arguments, stays as written; inserted
// arguments are not scanned again.
std::string translate(Language language, std::string_view english_template,
                      std::span<const std::string_view> args);
std::string translate(Language language, std::string_view english_template,
                      std::span<const std::string> args);
std::string translate(Language language, std::string_view english_template,
                      std::initializer_list<std::string_view> args = {});

// The placeholder filling of translate, on a template that is already translated.
std::string fill_placeholders(std::string_view text, std::span<const std::string_view> args);

// The number of keys each catalogue holds, and the English key at `index` (stored order).
std::size_t catalog_key_count();
std::string_view catalog_key(std::size_t index);

}  // namespace tunsel::i18n
