// Coverage without files: the page record of a render that only counts ink (no "dir",
// "composite" or colorant files), and the desktop's ink coverage file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tunsel-cli/reports/page_manifest.h"
#include "tunsel/coverage.h"
#include "tunsel/recorded_page.h"

namespace tunsel::cli {

// The record of page `page` (from 1) rendered `width_px` × `height_px` at `dpi` into
// `coverage`; `render_warnings` are the render's own, merged with the recording's.
PageManifest coverage_page_manifest(std::uint64_t page, double dpi, std::uint32_t width_px,
                                    std::uint32_t height_px, const RecordedPage& recorded,
                                    const CoverageAccumulator& coverage,
                                    const RecordWarningSet& render_warnings, bool overprint,
                                    const Timings& timings);

// The desktop's ink coverage file: "tunsel.coverage/1" with "file" and "pages" written by
// write_desktop_page_manifest, in pretty form with one final line feed.
std::string desktop_coverage_file_text(std::string_view file, std::span<const PageManifest> pages);

}  // namespace tunsel::cli
