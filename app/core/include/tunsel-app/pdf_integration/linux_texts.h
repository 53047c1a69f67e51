// The settings card's PDF texts on a freedesktop system, in the seven interface languages.
// The catalogue's texts of that row speak of Windows (its settings page, its context menu);
// these take their place on Linux and stay out of the catalogue, whose keys are the same on
// every system.
#pragma once

#include <string_view>

#include "tunsel-app/ui_text.h"

namespace tunsel::app {

enum class LinuxPdfText {
  Title,          // the row's title
  Description,    // under the title
  Hint,           // the line under the buttons
  DefaultChosen,  // after "Choose default PDF app…" made the program the default
  Refused,        // a removal while the program is the user's default
};

// The text in `language` ("system" resolved to the system's language).
std::string_view linux_pdf_text(LinuxPdfText text, Language language);

}  // namespace tunsel::app
