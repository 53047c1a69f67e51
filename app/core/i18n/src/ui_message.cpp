/*
 * Builds messages as a tree of variants and turns a tree into text on demand. Templates and joined
 * messages hold further messages, so localizing calls itself for each child and combines the
 * results. Nothing is translated while a message is built.
 */
#include "tunsel-i18n/ui_message.h"

#include "tunsel-i18n/system_language.h"
#include "tunsel-i18n/translation.h"

namespace tunsel::i18n {

// Both comparisons are defined here because they compare vectors of UiMessage, which is still an
// incomplete type where the two structs are declared.
bool message::Template::operator==(const Template&) const = default;
bool message::Joined::operator==(const Joined&) const = default;

UiMessage UiMessage::text(std::string text) { return {message::Text{std::move(text)}}; }

// Only a view is stored, so the characters of `english` must outlive the message and its copies,
// as a literal does.
UiMessage UiMessage::key(std::string_view english) { return {message::Key{english}}; }

UiMessage UiMessage::templ(std::string_view english, std::vector<UiMessage> args) {
  return {message::Template{english, std::move(args)}};
}

UiMessage UiMessage::templ(std::string_view english, std::vector<std::string> args) {
  std::vector<UiMessage> parts;
  parts.reserve(args.size());
  for (std::string& arg : args) parts.push_back(text(std::move(arg)));
  return templ(english, std::move(parts));
}

UiMessage UiMessage::joined(std::vector<UiMessage> parts) {
  return {message::Joined{std::move(parts)}};
}

std::string localize_message(const UiMessage& message, Language language) {
  // Resolved once at the top, so nested calls receive a concrete language.
  language = resolve_language(language);
  struct Visitor {
    Language language;
    std::string operator()(const message::Text& m) const { return m.text; }
    std::string operator()(const message::Key& m) const {
      return lookup_translation_owned(language, m.english);
    }
    std::string operator()(const message::Template& m) const {
      // The arguments are localized before the template is filled, and the filling does not scan
      // them again.
      std::vector<std::string> args;
      args.reserve(m.args.size());
      for (const UiMessage& arg : m.args) args.push_back(localize_message(arg, language));
      return translate(language, m.english, std::span<const std::string>(args));
    }
    std::string operator()(const message::Joined& m) const {
      std::string out;
      for (const UiMessage& part : m.parts) out += localize_message(part, language);
      return out;
    }
  };
  return std::visit(Visitor{language}, message.value);
}

}  // namespace tunsel::i18n
