// STUB (English only); see tunsel-i18n/translation.h.
#include "tunsel-i18n/translation.h"

namespace tunsel::i18n {

// Fills numbered placeholders in a template that is looked up first, in one pass from left to
// right. What is not a usable placeholder, such as {}, {x} or a number without an argument, is
// copied as it stands.
std::string_view lookup_translation(Language, std::string_view english) { return english; }

std::string translate(Language language, std::string_view english_template,
                      std::span<const std::string> args) {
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
    if (!inside.empty() && inside.front() == '+') inside.remove_prefix(1);
    // At most nine digits, so index stays within 999,999,999 and fits even a 32-bit size_t.
    bool digits = !inside.empty() && inside.size() < 10;
    std::size_t index = 0;
    for (char c : inside) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    if (digits && index < args.size()) {
      // The argument goes straight to the output and is not scanned again, so "{1}" inside it
      // stays text.
      out.append(args[index]);
      at = close + 1;
    } else {
      out.push_back('{');
      at = open + 1;
    }
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

}  // namespace tunsel::i18n
