// The text-to-curves and minimum-line-width fixes: one pass over the selected pages that
// rewrites their content, everything it draws (forms, tiling patterns, soft-mask groups, Type 3
// glyph procedures) and their annotation appearances, and answers the new PDF bytes with a
// summary. Nothing is written to disk here; callers write the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tunsel-pdf/edit_error.h"
#include "tunsel-pdf/fix_results.h"

namespace tunsel::pdf {

enum class PrepressMode : std::uint8_t { TextToCurves, LineWidths };

struct PrepressEditOptions {
  PrepressMode mode = PrepressMode::TextToCurves;
  std::vector<std::uint64_t> pages;  // from 1; empty: every page
  double min_width_pt = 0;           // LineWidths only
  bool dry_run = false;
  // Called with (pages done, pages selected) before each page and once after the last; false
  // stops the edit with "cancelled". Empty: always go on.
  std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
};

// What one edit counts against limits::kMaxRewrittenStreams and
// limits::kMaxInterpretedOperations (reported for the budget tests).
struct PrepressEditWork {
  std::uint64_t streams_rewritten = 0;
  std::uint64_t operations_interpreted = 0;
};

// The engine. Failures: those of load_pdf_for_edit, "page-range", "cancelled", "invalid-pdf"
// for broken structure, every refusal of the content rewriting ("unsupported-content",
// "unsupported-font", "font-unavailable", "unsupported-text-clip", "singular-transform",
// "nesting-too-deep", "invalid-option", "write-failed"), "unsupported-content" when the
// interpreter could not resolve a font, and the errors of save_pdf_for_edit. `work`, when
// given, receives the counts whatever the outcome.
EditResult<PdfFixOutcome> run_prepress_edit(std::span<const std::uint8_t> bytes,
                                            const PrepressEditOptions& options,
                                            PrepressEditWork* work = nullptr);

EditResult<PdfFixOutcome> text_to_curves_pdf(std::span<const std::uint8_t> bytes,
                                             std::span<const std::uint64_t> pages, bool dry_run);

// "invalid-option" "min_width_pt must be finite and greater than zero." for NaN, the
// infinities, either zero and every negative value; a positive value however small passes.
EditResult<void> check_min_width_pt(double min_width_pt);

// Refuses a minimum that check_min_width_pt refuses before reading anything.
EditResult<PdfFixOutcome> fix_line_widths_pdf(std::span<const std::uint8_t> bytes,
                                              std::span<const std::uint64_t> pages,
                                              double min_width_pt, bool dry_run);

}  // namespace tunsel::pdf
