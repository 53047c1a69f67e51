// What the export card shows, worked out from the viewer without a toolkit: the resolutions a
// kind offers, the pages chips, the size estimate, whether "Export…" may start and the hint
// line under it. The window's card draws these and hands every click to the viewer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tunsel-app/export/export_job.h"

namespace tunsel::app {

class Viewer;

// 150, 300, 600, 1200 for Separations, CompositeTiff and FlattenPdf; 72, 150, 300 for
// ProofImage; none for the other kinds.
std::span<const std::uint32_t> export_dpi_choices(ExportKind kind);
// The selected kind's own resolution (0 for a kind without one).
std::uint32_t export_kind_dpi(const ExportSettings& settings);
// Sets the resolution of the selected kind only.
void set_export_kind_dpi(ExportSettings& settings, std::uint32_t dpi);

// "Page {0}" with the page that shows (from 1, within 1..page count) and "All pages ({0})",
// or "All (1 page)" for a one-page document.
UiMessage export_current_page_label(std::uint64_t page_index, std::uint64_t page_count);
UiMessage export_all_pages_label(std::uint64_t page_count);

// The description of "Resolution (dpi)": "Dots per inch." without a page size; otherwise the
// page's pixel size at the kind's resolution, with the bytes per ink (Separations) or of the
// CMYK composite before compression.
UiMessage export_size_estimate(const ExportSettings& settings, std::uint64_t page_number,
                               std::optional<std::pair<double, double>> page_size_pt);

// A document with its bytes, no imposition save, no error text, no export running, and a
// readable minimum width for MinimumLineWidth.
bool export_start_enabled(const Viewer& viewer);
// The first of: no document, an export running, an unreadable width, else the description.
UiMessage export_hint(const Viewer& viewer);

}  // namespace tunsel::app
