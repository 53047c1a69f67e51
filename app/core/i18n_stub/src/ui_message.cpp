// STUB (English only); see tunsel-i18n/ui_message.h.
#include "tunsel-i18n/ui_message.h"

#include "tunsel-i18n/translation.h"

namespace tunsel::i18n {

// Resolves a message tree to one string by recursion: plain text is returned untouched, keys are
// only looked up, so braces in either stay, and joined parts are concatenated in order.
std::string localize_message(const UiMessage& message, Language language) {
  if (const auto* text = std::get_if<message::Text>(&message.value)) return text->text;
  if (const auto* key = std::get_if<message::Key>(&message.value)) {
    return std::string(lookup_translation(language, key->english));
  }
  if (const auto* joined = std::get_if<message::Joined>(&message.value)) {
    std::string out;
    for (const UiMessage& part : joined->parts) out += localize_message(part, language);
    return out;
  }
  const auto& templ = std::get<message::Template>(message.value);
  std::vector<std::string> args;
  // Nested messages become strings first, in order, because {N} picks its argument by position.
  for (const UiMessage& arg : templ.args) args.push_back(localize_message(arg, language));
  return translate(language, templ.english, args);
}

}  // namespace tunsel::i18n
