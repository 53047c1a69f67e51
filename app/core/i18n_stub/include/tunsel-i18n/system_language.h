// STUB (English only): the language that the "system" choice stands for.
#pragma once

#include "tunsel-i18n/language.h"

namespace tunsel::i18n {

// Never System; here always English.
Language detect_system_language();

}  // namespace tunsel::i18n
