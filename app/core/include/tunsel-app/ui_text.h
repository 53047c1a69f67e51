// The translation library's names as the desktop program uses them.
#pragma once

#include "tunsel-i18n/language.h"
#include "tunsel-i18n/system_language.h"
#include "tunsel-i18n/translation.h"
#include "tunsel-i18n/ui_message.h"

namespace tunsel::app {

using i18n::detect_system_language;
using i18n::Language;
using i18n::localize_message;
using i18n::lookup_translation;
using i18n::translate;
using i18n::UiMessage;

}  // namespace tunsel::app
