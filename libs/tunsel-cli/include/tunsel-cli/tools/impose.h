// The impose tool: the pages of one PDF, or one image, placed on press sheets, written as the
// imposed PDF and, on request, a separate AeroCut X cut guide.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/impose_result.h"
#include "tunsel-pdf/impose/source_import.h"

namespace tunsel::cli {

struct ImposeFinishing {
  std::string mode;  // "FREE", "AEROCUT_ONLY" or "AEROCUT_GUILLOTINE"
  std::optional<double> crosscut_gap_mm;
  std::optional<double> cut_mark_position_mm;
};

struct ImposeOptions {
  std::optional<std::string> request;  // the request as JSON text
  std::optional<std::string> cut_guide_out;
  std::optional<ImposeFinishing> finishing;
  std::optional<std::pair<double, double>> sheet_mm;
  std::optional<std::pair<double, double>> item_mm;
  std::optional<std::uint64_t> columns;
  std::optional<std::uint64_t> rows;
  std::optional<std::string> spacing;
  double bleed_mm = 3;
  std::string bleed_type = "BLEED_INCLUDED";
  std::string layout = "STEP_AND_REPEAT";
  bool crop_marks = false;
  bool rotate_items = false;
  bool rgb_marks = false;
  bool no_document_settings = false;
  bool convert_images = false;
  bool dry_run = false;
  std::optional<std::vector<std::uint32_t>> sheets;
};

struct SourceItemSize {
  double width_mm = 0;  // rounded to 0.1 mm
  double height_mm = 0;
  bool bleed_included = false;  // always false for images
};

// The default item size of a source: a PDF's first TrimBox (else its visible box), an image's
// stated size (else its pixels at 300 ppi).
std::expected<SourceItemSize, CliError> read_imposition_source(const std::string& path,
                                                               std::span<const std::uint8_t> bytes,
                                                               double bleed_mm);

// The request the tool builds from the separate layout arguments, keys in the engine's order.
Json built_imposition_request(const ImposeOptions& options, double item_width_mm,
                              double item_height_mm);

// Both files written new, or neither left behind.
std::expected<void, CliError> write_two_new_files(const std::string& first,
                                                  std::span<const std::uint8_t> first_bytes,
                                                  const std::string& second,
                                                  std::span<const std::uint8_t> second_bytes);

// The report of one imposition run: the findings, layout and source facts taken out of
// `outcome`; `out` and the cut guide named only when `written`; the request text given back
// as JSON (null when it does not read); the flags the run used.
ImposeReport imposition_report(pdf::impose::ImpositionOutcome& outcome, const std::string& file,
                               const std::optional<std::string>& out,
                               const std::optional<std::string>& cut_guide_out, bool dry_run,
                               bool written, std::string_view request_text,
                               const pdf::impose::ImposeFlags& flags);

std::expected<ImposeReport, CliError> run_impose(const std::string& path,
                                                 const std::optional<std::string>& out,
                                                 const ImposeOptions& options);

}  // namespace tunsel::cli
