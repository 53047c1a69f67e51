// The texts of the window's status bar, built from the viewer's state on every frame: the main
// label, the ink readout under the pointer, the render statistics and the running export.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app/export/export_job.h"
#include "tunsel-app/settings.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/view/view_render.h"
#include "tunsel-app/viewer/viewer_tasks.h"

namespace tunsel::app {

class Viewer;

// ⌊(v × 100 + 127) / 255⌋: an 8-bit ink amount as a percentage, rounded to nearest.
std::uint32_t ink_percent(std::uint8_t value);

// "{x}, {y} {unit}  C 40%  M 0%  …  total 160%": the position in the unit (1 decimal for mm
// and pt, 2 for cm and in), each ink's share (process inks named by their letter), the sum.
std::string ink_readout_text(const InkSample& sample, const std::vector<ViewInk>& inks,
                             LengthUnit unit, Language language);

// "Error: …", the empty-state hint, "Composite", or the ink shown.
std::string status_main_label(const Viewer& viewer, Language language);

// "render {} ms · {} × {} px", " · tiles {}/{} at {} dpi", " · rendering…", as far as known.
std::string render_statistics_text(const Viewer& viewer, double view_dpi, Language language);

// The share of a running export done, within 0..1.
double export_done_share(const ExportProgress& progress);

// "Exporting {kind} · page {n} of {total} · {p}%".
std::string running_export_text(ExportKind kind, const ExportProgress& progress, Language language);

}  // namespace tunsel::app
