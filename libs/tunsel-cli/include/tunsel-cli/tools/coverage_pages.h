// The coverage records of a range of pages, several pages at once.
//
// Recording a page runs on one thread, and a page at coverage resolution has too few bands to
// keep every core busy, so a run over many pages works on a few pages at a time. A document
// serves one thread at a time; the lanes share as few as keep them busy, each further one
// opened from the run's bytes. Every
// count is an exact integer of one page's own render, so the records are those of a run one
// page after the other, whatever the lanes do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/render_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

// How many pages may be in flight at once: one lane per pool thread, no more lanes than
// pages, at least one.
std::size_t coverage_page_lanes(std::uint64_t page_count, std::size_t threads);

// Pages whose planes (width × height × inks bytes) add up to at most this many are rendered
// at the same time; a larger page runs alone.
inline constexpr std::uint64_t kCoverageLaneBudgetBytes = std::uint64_t{512} << 20;

// The "tunsel.coverage/1" page records of pages run.range, in page order, counted against
// `options.limit` (percent) with `options.simulate_overprint`, on at most `lanes` pages at a
// time. When pages fail, the error is the first failing page's, as in a run one page after
// the other.
std::expected<std::vector<PageManifest>, CliError> count_pages_coverage(
    const std::string& path, const ToolPageRun& run, const CommonOptions& options,
    std::size_t lanes);

}  // namespace tunsel::cli
