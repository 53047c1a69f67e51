// English texts that arrive as strings (check and engine messages) shown translated when the
// catalogues know them.
#pragma once

#include <string>

#include "tunsel-app/ui_text.h"

namespace tunsel::app {

// A translated message when `english` is a catalogue key, else the text as it is: a message
// that no catalogue holds shows the same English either way.
UiMessage source_text_message(std::string english);

}  // namespace tunsel::app

namespace tunsel::app {

// UTF-8 text with every letter in lower case by Unicode's case mapping ("ULOTKA" → "ulotka",
// "Ї" → "ї"); bytes that are not valid UTF-8 stay as they are.
std::string lower_case_text(std::string_view text);

}  // namespace tunsel::app
