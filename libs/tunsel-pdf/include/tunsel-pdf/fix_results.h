// What a PDF fix (text to curves, minimum line widths, flatten) answers: the summary of the
// edit with one record per selected page and its findings, and the new bytes. A failed fix
// answers a PdfEditError instead and produces neither.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tunsel::pdf {

// A finding of a fix. `page` is from 1; 0 for a finding about the whole document.
struct Finding {
  std::string code;      // kebab-case, e.g. "page-rasterized"
  std::string severity;  // "info", "warning" or "risk"
  std::uint64_t page = 0;
  std::string message;  // English
  friend bool operator==(const Finding&, const Finding&) = default;
};

// One selected page of a fix, counted into as the edit goes.
struct PageChange {
  std::uint64_t page = 0;  // from 1
  std::uint64_t glyphs_outlined = 0;
  std::uint64_t strokes_widened = 0;
  std::uint64_t annotations_flattened = 0;
  std::optional<std::uint32_t> width_px;   // the raster size of a flattened page
  std::optional<std::uint32_t> height_px;  // (absent for the vector fixes)
  friend bool operator==(const PageChange&, const PageChange&) = default;
};

struct PdfFixSummary {
  bool dry_run = false;
  bool changed = false;
  std::uint64_t page_count = 0;   // pages of the document, not of the selection
  std::vector<PageChange> pages;  // ascending page order
  std::vector<Finding> findings;
  std::optional<double> dpi;           // set by the flatten
  std::optional<double> min_width_pt;  // set by the line-width fix
  friend bool operator==(const PdfFixSummary&, const PdfFixSummary&) = default;
};

struct PdfFixOutcome {
  PdfFixSummary summary;
  std::optional<std::vector<std::uint8_t>> bytes;  // absent on a dry run
  // "tunsel.text-to-curves/1", "tunsel.fix-line-widths/1" or "tunsel.flatten-pdf/1".
  std::string schema;
};

}  // namespace tunsel::pdf
