// The report of the PDF fixes (fix-line-widths, text-to-curves, flatten-pdf): the head, the
// input and output paths, and the fix's summary flattened into the same object. Keys stand in
// this order: schema, tunsel_version, file, out, written, dry_run, changed, page_count, pages,
// findings, dpi, min_width_pt ("dpi" and "min_width_pt" left out when the fix sets none).
#pragma once

#include <optional>
#include <string>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-pdf/fix_results.h"

namespace tunsel::cli {

using platform::json::Json;

struct PdfFixReport {
  ReportHead head;                 // the schema the fix named for its run
  std::string file;                // the input path
  std::optional<std::string> out;  // the output path when it was written
  bool written = false;
  pdf::PdfFixSummary summary;
};

Json serialize_pdf_fix_report(const PdfFixReport& report);
// {page, glyphs_outlined, strokes_widened, annotations_flattened, width_px, height_px}; the
// raster size keys are left out when absent.
Json serialize_page_change(const pdf::PageChange& change);

}  // namespace tunsel::cli
