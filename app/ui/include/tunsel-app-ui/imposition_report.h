// The imposition panel in the window's test report: the screen rectangles of its controls by
// element id, and what the imposition view and the sidebar's section say.
#pragma once

#include <QWidget>
#include <optional>

#include "platform/json/json.h"
#include "tunsel-app/imposition/imposition_view_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

// Labels with this property set are captions of the Imposition section, reported in order.
inline constexpr const char* kImpositionCaptionProperty = "impositionCaption";

// Adds every shown control of the imposition panel, the choice menu, the save dialog and the
// preset browser to `controls`.
void report_imposition_controls(const QWidget& window, platform::json::Json& controls);

platform::json::Json imposition_report(const QWidget& window, const Viewer& viewer,
                                       const std::optional<ImpositionViewTexts>& texts,
                                       Language language);

}  // namespace tunsel::app
