// The texts and colours of the sidebar's rows, worked out from the viewer's state without the
// UI toolkit: ink swatches, names and coverage figures, and the inspector's lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/tab_state.h"

namespace tunsel::app {

// The ink's look on white paper, 0xRRGGBB.
Rgb ink_swatch_rgb(const ViewInk& ink);
// A spot ink as the page names it; a process ink in the interface language.
std::string ink_display_name(const ViewInk& ink, Language language);
// "3.1%" for ink `index` when the coverage was measured for this page and overprint mode;
// empty otherwise.
std::string ink_coverage_figure(const std::optional<PageCoverage>& coverage, std::uint64_t page,
                                bool simulate_overprint, std::size_t index);

// "At {0}, {1} pt · {2} objects".
std::string inspection_heading(const Inspection& inspection, Language language);
// Two spaces per nesting level, then the kind.
std::string inspected_object_label(const InspectObject& object, Language language);
// The detail lines of one object, in the order the list shows them.
std::vector<std::string> inspected_object_details(const InspectObject& object,
                                                  const std::vector<ViewInk>& inks,
                                                  Language language);

}  // namespace tunsel::app
