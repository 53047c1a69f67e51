// Flattening pages to raster: every selected page replaced by opaque band images of its own
// inks (process and spot colours each a component), rendered with its transparency, overprint
// and printable annotations; its content becomes the placement of those images. Boxes,
// rotation and unselected pages stay. Nothing is written to disk here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tunsel-pdf/edit_error.h"
#include "tunsel-pdf/fix_results.h"
#include "tunsel/export_progress.h"
#include "tunsel/record.h"

namespace tunsel::pdf {

struct FlattenOptions {
  std::vector<std::uint64_t> pages;     // from 1; empty: every page; order and repeats ignored
  double dpi = 300;                     // finite, above 0
  std::uint64_t max_pixels = 64000000;  // largest pixel count of one page; not 0
  bool dry_run = false;                 // record and report only: nothing rendered or saved
};

// What one flatten stored (for the memory tests): the ink samples rendered and the bytes of
// the band images held by the document until the save.
struct FlattenWork {
  std::uint64_t pages_rendered = 0;
  std::uint64_t images_stored = 0;
  std::uint64_t sample_bytes = 0;        // width × rows × inks of every band
  std::uint64_t stored_image_bytes = 0;  // the image streams as held (compressed)
};

// The tool's flatten. Of `record` only the profiles and black_point_compensation are used; a
// missing CMYK profile falls back to the document's output intent. Errors (nothing is
// returned then): "invalid-option" before anything is read, those of load_pdf_for_edit and
// select_pages, "invalid-pdf" (a MediaBox missing, not four numbers, a page not a dictionary),
// "page-range", "image-too-large" (a page over max_pixels, checked before it is recorded),
// "render-failed", "annotation-appearance-missing", "write-failed".
EditResult<PdfFixOutcome> flatten_pdf_report_job(std::span<const std::uint8_t> bytes,
                                                 const FlattenOptions& options,
                                                 const RecordOptions& record,
                                                 FlattenWork* work = nullptr);

// The desktop export's flatten: the same, with progress before each page, each band and after
// the last page (report_flatten_progress), and "cancelled" when the user asks.
EditResult<PdfFixOutcome> flatten_pdf_job(std::span<const std::uint8_t> bytes,
                                          const FlattenOptions& options,
                                          const RecordOptions& record, ExportProgress& progress);

}  // namespace tunsel::pdf
