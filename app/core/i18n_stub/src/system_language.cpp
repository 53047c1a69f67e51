// STUB (English only); see tunsel-i18n/system_language.h.
#include "tunsel-i18n/system_language.h"

namespace tunsel::i18n {

Language detect_system_language() { return Language::English; }

}  // namespace tunsel::i18n
