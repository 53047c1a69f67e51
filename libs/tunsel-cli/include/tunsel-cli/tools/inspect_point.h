// The inspect_point command: the painted objects of a page under a point, topmost first,
// with their inks, overprint, transparency, stroke width and image facts
// ("tunsel.inspect/1"). Records the page; renders nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/inspect_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

struct InspectRequest {
  std::uint64_t page = 1;  // from 1
  double x = 0;            // points from the left edge
  double y = 0;            // points from the top edge
  double radius = 0.25;    // half the side of the tested square
};

std::expected<InspectPointReport, CliError> run_inspect_point(const std::string& path,
                                                              const CommonOptions& options,
                                                              const InspectRequest& request);

}  // namespace tunsel::cli
