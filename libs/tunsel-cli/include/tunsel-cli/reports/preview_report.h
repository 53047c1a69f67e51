// The preview report "tunsel.preview/1": one page shown as an image, with what the preview
// found. Every key is written; a missing value is null. Keys: schema, tunsel_version, file,
// page, view, dpi, width, height, out, region_pt, colorants, warnings, overprint, hidden,
// total_ink_limit, max_total_ink, area_over_limit, findings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/page_manifest.h"
#include "tunsel/preview_pixels.h"

namespace tunsel::cli {

inline constexpr std::string_view kPreviewSchema = "tunsel.preview/1";

// {code, severity, area, message}.
struct PreviewFinding {
  std::string code;
  std::string severity;
  double area = 0;  // share of the image's pixels concerned
  std::string message;
};

struct PreviewReport {
  ReportHead head = ReportHead::of(kPreviewSchema);
  std::string file;
  std::uint64_t page = 1;
  std::string view;  // "composite", "total-ink", "warnings" or the shown colorant's name
  double dpi = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> out;
  std::optional<std::array<double, 4>> region_pt;  // x, y, width, height
  std::vector<std::string> colorants;
  std::vector<WarningJson> warnings;
  bool overprint = true;
  std::vector<std::string> hidden;
  std::optional<double> total_ink_limit;  // the "total-ink" view only
  std::optional<double> max_total_ink;
  std::optional<double> area_over_limit;
  std::vector<PreviewFinding> findings;
};

// What the preview's counters found, in the order total-ink-over-limit, white-overprint,
// rich-black, overprint, each only when its count is above 0; the area is the count over
// max(pixel count, 1). Limits in percent.
std::vector<PreviewFinding> preview_findings(const PreviewStats& stats,
                                             double total_ink_limit_percent,
                                             double rich_black_cutoff_percent);

Json serialize_preview_report(const PreviewReport& report);
Json serialize_preview_finding(const PreviewFinding& finding);

}  // namespace tunsel::cli
