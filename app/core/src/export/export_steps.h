// What the export kinds share inside the job: the progress steps, the render settings, the
// refusal of an output that names the open document and the kinds' entries.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "tunsel-app/export/run_export_job.h"
#include "tunsel-app/view/view_render.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel::app::export_steps {

inline constexpr std::string_view kInputOverwritten =
    "Choose a new PDF path. The input file cannot be overwritten.";

// Before the first step: the total, fraction 0 and step 1.
void begin(ExportProgress& progress, std::uint64_t total);
// Before step `i` (from 0): fraction i / max(total, 1) and step i + 1.
void before_step(ExportProgress& progress, std::uint64_t i);
// (i + part) / max(total, 1) in millionths, clamped and truncated.
void set_fraction(ExportProgress& progress, std::uint64_t i, double part);
bool cancelled(const ExportProgress& progress);

// The viewer's render at `dpi`: tile 256, antialias and overprint simulation on, no region.
RenderOptions render_options(double dpi);

// Whether writing `target` would write the open document (by file identity, links included).
bool names_input(const ExportRequest& request, const std::filesystem::path& target);

// Page `index` (from 0) recorded as the viewer records, holding the document's recording
// lock: a document serves one recording at a time, the window's and the export's alike.
std::expected<TimedRecording, std::string> record_export_page(const ExportRequest& request,
                                                              std::uint64_t index);

// "{path}: {reason}".
std::string path_error(const std::filesystem::path& path, std::string_view reason);

ExportOutcome tiff_pages(const ExportRequest& request, ExportProgress& progress);
ExportOutcome coverage_table(const ExportRequest& request, ExportProgress& progress);
ExportOutcome rip_safe_pdf(const ExportRequest& request, ExportProgress& progress);
ExportOutcome pdf_edit(const ExportRequest& request, ExportProgress& progress);
ExportOutcome proof_images(const ExportRequest& request, ExportProgress& progress);

}  // namespace tunsel::app::export_steps
