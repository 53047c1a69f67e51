// The ink_coverage command: per page of a range, each colorant's mean ink and inked area,
// the highest total ink and the share over the total-ink limit, counted band by band from a
// render in memory ("tunsel.coverage/1"). Writes nothing.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/render_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

// The refusal of a resolution at which a page of the range would pass
// limits::kMaxCountedPagePixels, decided from the page sizes before any page is rendered.
std::optional<CliError> check_counted_pixels(const SourceDocument& document, const PageRange& range,
                                             double dpi);

// Counts against `options.limit` (percent).
std::expected<RenderReport, CliError> run_ink_coverage(const std::string& path,
                                                       const CommonOptions& options);

}  // namespace tunsel::cli
