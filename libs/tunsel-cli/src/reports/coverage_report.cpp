/*
 * Assembles one page's coverage record from the recorded page, the coverage accumulator and the
 * render warnings, and writes a list of such records as JSON text. That text is put together by
 * hand in a fixed layout, with two spaces before the top keys and four before each page, and its
 * strings go through quote_string.
 */
#include "tunsel-cli/reports/coverage_report.h"

#include "platform/json/writer.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/manifest_file.h"
#include "tunsel-cli/reports/render_report.h"

namespace tunsel::cli {

PageManifest coverage_page_manifest(std::uint64_t page, double dpi, std::uint32_t width_px,
                                    std::uint32_t height_px, const RecordedPage& recorded,
                                    const CoverageAccumulator& coverage,
                                    const RecordWarningSet& render_warnings, bool overprint,
                                    const Timings& timings) {
  PageManifest out;
  out.page = page;
  out.dpi = dpi;
  out.width_px = width_px;
  out.height_px = height_px;
  out.width_pt = recorded.width_pt;
  out.height_pt = recorded.height_pt;
  out.colorants = colorant_records(recorded.colorants);
  out.coverage = coverage.colorant_coverage(recorded.colorants.colorants());
  const CoverageTotals totals = coverage.totals();
  out.max_total_ink = totals.max_total_ink;
  out.total_ink_limit = totals.total_ink_limit;
  out.area_over_limit = totals.area_over_limit;
  out.overprint = overprint;
  // Merges into a copy: recorded is const, and its own warnings stay as they were.
  RecordWarningSet warnings = recorded.warnings;
  warnings.merge(render_warnings);
  out.warnings = warning_records(warnings);
  out.timings_ms = timings;
  return out;
}

std::string desktop_coverage_file_text(std::string_view file, std::span<const PageManifest> pages) {
  std::string out = "{\n  \"schema\": ";
  out += platform::json::quote_string(kCoverageSchema);
  out += ",\n  \"tunsel_version\": ";
  out += platform::json::quote_string(kTunselVersion);
  out += ",\n  \"file\": ";
  out += platform::json::quote_string(file);
  out += ",\n  \"pages\": ";
  // No pages gives "[]" on the key's own line, without the line breaks of a filled list.
  if (pages.empty()) {
    out += "[]";
  } else {
    out += "[";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // The comma goes before each page but the first, so none trails the last one.
      out += i == 0 ? "\n    " : ",\n    ";
      write_desktop_page_manifest(pages[i], out, 2);
    }
    out += "\n  ]";
  }
  out += "\n}\n";
  return out;
}

}  // namespace tunsel::cli
