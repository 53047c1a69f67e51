// The sentence the Preflight section shows for one finding, in the interface language. It is
// built from the finding's code and named values only: the checker's English message never
// reaches the screen, and numbers keep their one written form in every language.
#pragma once

#include <string>

#include "tunsel-app/ui_text.h"
#include "tunsel/preflight/finding.h"

namespace tunsel::app {

// One sentence per check (two for transparency: with a page and for the whole document);
// a value that is missing leaves its place empty. Never fails.
std::string preflight_finding_text(const preflight::PreflightFinding& finding, Language language);

}  // namespace tunsel::app
