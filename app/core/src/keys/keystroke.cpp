/*
 * Parses text such as "ctrl-shift-tab" into modifier flags and one key by cutting modifiers off
 * the front until the key remains. Spelling is exact and lower case for modifiers and named keys,
 * and modifiers may come in any order.
 */
#include "tunsel-app/keys/keystroke.h"

#include <array>
#include <vector>

namespace tunsel::app {
namespace {

constexpr std::array<std::string_view, 28> kNamedKeys{
    "backspace", "delete", "left",  "right",  "up",  "down", "home",   "end", "pageup", "pagedown",
    "tab",       "enter",  "space", "escape", "f1",  "f2",   "f3",     "f4",  "f5",     "f6",
    "f7",        "f8",     "f9",    "f10",    "f11", "f12",  "insert", "menu"};

bool known_key(std::string_view key) {
  // A single character must be printable ASCII other than the space, which has to be written as
  // "space". Letter case is kept, so "A" and "a" are different keys.
  if (key.size() == 1) return key[0] > ' ' && key[0] < 0x7f;
  for (std::string_view named : kNamedKeys) {
    if (named == key) return true;
  }
  return false;
}

}  // namespace

std::expected<Keystroke, std::string> parse_keystroke(std::string_view text) {
  Keystroke stroke;
  std::string_view rest = text;
  // Every "-" that follows a part separates; a "-" as the last character is the minus key.
  while (true) {
    const std::size_t dash = rest.find('-');
    // For "ctrl--" the first dash ends the modifier and the remaining "-" is the key. "ctrl-"
    // stops here whole and is then refused as an unknown key, as is "-a".
    if (dash == std::string_view::npos || dash + 1 == rest.size() || dash == 0) break;
    const std::string_view modifier = rest.substr(0, dash);
    if (modifier == "ctrl") {
      stroke.ctrl = true;
    } else if (modifier == "alt") {
      stroke.alt = true;
    } else if (modifier == "shift") {
      stroke.shift = true;
    } else if (modifier == "cmd") {
      stroke.meta = true;
    } else {
      return std::unexpected("unknown modifier \"" + std::string(modifier) + "\" in \"" +
                             std::string(text) + "\"");
    }
    rest.remove_prefix(dash + 1);
  }
  if (rest.empty() || !known_key(rest)) {
    return std::unexpected("unknown key in \"" + std::string(text) + "\"");
  }
  stroke.key = std::string(rest);
  return stroke;
}

}  // namespace tunsel::app
