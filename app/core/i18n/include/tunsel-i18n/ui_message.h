// A message for the user that is put into the interface language only when it is shown, so
// that a stored message follows a later change of the language setting.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tunsel-i18n/language.h"

namespace tunsel::i18n {

struct UiMessage;

namespace message {
// Shown unchanged: file paths, system error texts, numbers already formatted.
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
// An English source text (a literal of the program), shown translated.
struct Key {
  std::string_view english;
  bool operator==(const Key&) const = default;
};
// An English template, shown translated with each argument's own text in its placeholder.
struct Template {
  std::string_view english;
  std::vector<UiMessage> args;
  bool operator==(const Template&) const;
};
// Messages shown one after the other, without separator.
struct Joined {
  std::vector<UiMessage> parts;
  bool operator==(const Joined&) const;
};
}  // namespace message

struct UiMessage {
  std::variant<message::Text, message::Key, message::Template, message::Joined> value;

  static UiMessage text(std::string text);
  static UiMessage key(std::string_view english);
  static UiMessage templ(std::string_view english, std::vector<UiMessage> args);
  // A template whose arguments are all plain texts.
  static UiMessage templ(std::string_view english, std::vector<std::string> args);
  static UiMessage joined(std::vector<UiMessage> parts);

  bool operator==(const UiMessage&) const = default;
};

// The message's text in `language` (System resolved).
std::string localize_message(const UiMessage& message, Language language);

}  // namespace tunsel::i18n
