// STUB (English only): a text for the user, turned into the current language only when
// shown.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tunsel-i18n/language.h"

namespace tunsel::i18n {

struct UiMessage;

namespace message {
struct Text {
  std::string text;  // shown unchanged
};
struct Key {
  std::string_view english;  // shown translated
};
struct Template {
  std::string_view english;  // with {0}, {1} … placeholders
  std::vector<UiMessage> args;
};
struct Joined {
  std::vector<UiMessage> parts;
};
}  // namespace message

struct UiMessage {
  std::variant<message::Text, message::Key, message::Template, message::Joined> value;

  static UiMessage text(std::string text) { return UiMessage{message::Text{std::move(text)}}; }
  static UiMessage key(std::string_view english) { return UiMessage{message::Key{english}}; }
  static UiMessage templ(std::string_view english, std::vector<UiMessage> args) {
    return UiMessage{message::Template{english, std::move(args)}};
  }
};

std::string localize_message(const UiMessage& message, Language language);

}  // namespace tunsel::i18n
