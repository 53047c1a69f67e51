// The three PDF fix tools, text_to_curves, flatten_pdf and fix_line_widths: one command that
// takes the edit to run, applies the output rules common to the three and writes the bytes
// that the edit produced.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/pdf_fix_report.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-pdf/flatten/flatten_pdf.h"

namespace tunsel::cli {

struct TextToCurvesRequest {
  std::vector<std::uint64_t> pages;
  bool dry_run = false;
};

struct FixLineWidthsRequest {
  std::vector<std::uint64_t> pages;
  double min_width_pt = 0.25;
  bool dry_run = false;
};

using PdfFixRequest = std::variant<TextToCurvesRequest, pdf::FlattenOptions, FixLineWidthsRequest>;

std::expected<PdfFixReport, CliError> run_fix_line_widths(const std::string& path,
                                                          const std::optional<std::string>& out,
                                                          const PdfFixRequest& request,
                                                          const CommonOptions& common);

}  // namespace tunsel::cli
