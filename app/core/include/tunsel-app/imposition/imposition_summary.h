// The caption lines under the AeroCut gaps: what the planned sheet yields and how it is cut.
#pragma once

#include <string>
#include <vector>

#include "tunsel-app/ui_text.h"
#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::app {

// The lines in order, translated; none without an AeroCut finishing plan.
std::vector<std::string> imposition_summary_lines(const pdf::impose::Layout& report,
                                                  Language language);

}  // namespace tunsel::app
