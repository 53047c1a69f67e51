// The render and coverage report: "tunsel.render/1" for separations written into page
// folders (with "out" and each page's "dir"), "tunsel.coverage/1" for coverage counted
// without files. Keys: schema, tunsel_version, file, out (left out when absent), pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/page_manifest.h"
#include "tunsel/recorded_page.h"
#include "tunsel/separations.h"

namespace tunsel::cli {

inline constexpr std::string_view kRenderSchema = "tunsel.render/1";
inline constexpr std::string_view kCoverageSchema = "tunsel.coverage/1";

struct RenderReport {
  ReportHead head;
  std::string file;
  std::optional<std::string> out;  // the folder of the page folders
  std::vector<PageManifest> pages;
};

Json serialize_render_report(const RenderReport& report);

// The record of page `page` (from 1) written by the separation writer: its colorants with
// the files written for them, "composite" when written, coverage, totals and the warnings of
// the recording and of the render; "dir" absent.
PageManifest separation_page_manifest(std::uint64_t page, double dpi, const RecordedPage& recorded,
                                      const SeparationPageResult& result, bool overprint,
                                      const Timings& timings);

}  // namespace tunsel::cli
