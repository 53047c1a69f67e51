// The preflight runner: every check of a print profile over a range of pages, one recorded
// page at a time, and the whole-page analysis render that the pixel checks read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "tunsel/core_error.h"
#include "tunsel/page_planes.h"
#include "tunsel/preflight/finding.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/raster/band_sink.h"
#include "tunsel/record.h"
#include "tunsel/recorded_page.h"
#include "tunsel/source_document.h"

namespace tunsel::preflight {

struct PreflightOptions {
  // 0-based first page and one past the last; none: every page.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> pages;
  RecordOptions record;
  Profile profile;
};

struct PreflightResult {
  std::vector<PreflightFinding> findings;  // sorted by sort_findings
  std::vector<PageInk> ink;                // one per checked page when the profile runs "total-ink"
  Profile profile;
  std::uint64_t page_count = 0;
  std::uint64_t first_page = 0;  // from 1
  std::uint64_t last_page = 0;
};

// Fails with CoreError::PageMissing for a range past the document or an empty range, or with
// the error of a page that cannot be recorded (no partial result).
std::expected<PreflightResult, CoreError> run_preflight_checks(const SourceDocument& document,
                                                               const PreflightOptions& options);

// The whole page rendered into one byte plane per colorant with `options`; the render's
// warnings are dropped. Fails only when the planes would pass the render memory limit.
std::expected<PagePlanes, CoreError> render_page_planes(const RecordedPage& page,
                                                        const RenderOptions& options);

}  // namespace tunsel::preflight
