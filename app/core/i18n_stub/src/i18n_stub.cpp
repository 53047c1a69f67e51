// STUB (English only); see tunsel-app/i18n.h.
#include "tunsel-app/i18n.h"

namespace tunsel::app {

// Turns interface messages into English strings. A message tree is flattened depth first, so the
// arguments of a template are finished strings before translate puts them in place of its numbered
// placeholders. Keys and templates pass through this lookup, which returns the view it was given,
// so the caller's characters must outlive the result.
std::string_view lookup_translation(Language, std::string_view english) { return english; }

std::string translate(Language language, std::string_view english_template,
                      std::span<const std::string> arguments) {
  const std::string_view text = lookup_translation(language, english_template);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const std::size_t close = text.find('}', open + 1);
    std::string_view inside = close == std::string_view::npos
                                  ? std::string_view()
                                  : text.substr(open + 1, close - open - 1);
    // A leading plus is dropped, so {+1} picks the same argument as {1}, while {+} and {} have no
    // digits left and stay literal.
    if (!inside.empty() && inside.front() == '+') inside.remove_prefix(1);
    bool digits = !inside.empty();
    std::size_t index = 0;
    for (char c : inside) {
      // Tested before the multiplication, so index never exceeds 10,000,009 and a long run of
      // digits cannot wrap round to a valid argument.
      if (c < '0' || c > '9' || index > 1'000'000) {
        digits = false;
        break;
      }
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    if (digits && index < arguments.size()) {
      out.append(arguments[index]);
      at = close + 1;
    } else {
      out.push_back('{');
      // Only the brace is consumed, so a placeholder further on is still found: "{a{0}" with the
      // argument "x" gives "{ax".
      at = open + 1;
    }
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

std::string localize_message(const UiMessage& message, Language language) {
  if (const auto* text = std::get_if<UiMessage::Text>(&message.value)) return text->text;
  if (const auto* key = std::get_if<UiMessage::Key>(&message.value)) {
    return std::string(lookup_translation(language, key->text));
  }
  if (const auto* joined = std::get_if<UiMessage::Joined>(&message.value)) {
    std::string out;
    for (const UiMessage& part : joined->parts) out += localize_message(part, language);
    return out;
  }
  const auto& templated = std::get<UiMessage::Template>(message.value);
  std::vector<std::string> arguments;
  for (const UiMessage& argument : templated.arguments) {
    arguments.push_back(localize_message(argument, language));
  }
  return translate(language, templated.text, arguments);
}

Language detect_system_language() { return Language::English; }

}  // namespace tunsel::app
