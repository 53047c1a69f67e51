// STUB (English only): the interface languages, messages localized when shown, and the
// lookup of texts. Stands in for the translation library with its catalogues until that
// lands; every lookup answers the English text, and the system language is English.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tunsel::app {

// The interface language setting, in the order the settings file declares it.
enum class Language : std::uint8_t {
  Polish,
  English,
  Ukrainian,
  German,
  Czech,
  Slovak,
  French,
  System
};

// A text for the user, turned into the current language only when shown.
struct UiMessage {
  struct Text {
    std::string text;  // shown unchanged
  };
  struct Key {
    std::string_view text;  // an English source text, shown translated
  };
  struct Template {
    std::string_view text;  // an English template with {0}, {1} … placeholders
    std::vector<UiMessage> arguments;
  };
  struct Joined {
    std::vector<UiMessage> parts;
  };
  std::variant<Text, Key, Template, Joined> value;

  static UiMessage plain(std::string text) { return UiMessage{Text{std::move(text)}}; }
  static UiMessage key(std::string_view text) { return UiMessage{Key{text}}; }
  static UiMessage templated(std::string_view text, std::vector<UiMessage> arguments) {
    return UiMessage{Template{text, std::move(arguments)}};
  }
};

// The catalogue's text for `english`, or `english` itself.
std::string_view lookup_translation(Language language, std::string_view english);
// The translated template with {N} replaced by arguments[N].
std::string translate(Language language, std::string_view english_template,
                      std::span<const std::string> arguments);
std::string localize_message(const UiMessage& message, Language language);
// The language that System stands for (never System).
Language detect_system_language();

}  // namespace tunsel::app
