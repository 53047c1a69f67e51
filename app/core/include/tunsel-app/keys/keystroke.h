// Keystrokes as the bindings write them: modifiers and a key joined by "-" ("ctrl-shift-tab",
// "alt-down", "ctrl--" for Ctrl and minus). "cmd" is the Meta key.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tunsel::app {

struct Keystroke {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
  std::string key;  // lower case: "a", "=", "tab", "pagedown", "f4", "escape"
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// Fails on an empty key, an unknown modifier or a key name that is not a single character
// or one of the named keys.
std::expected<Keystroke, std::string> parse_keystroke(std::string_view text);

}  // namespace tunsel::app
