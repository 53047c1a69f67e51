// The add_grommets tool: grommet marks along the edges of a banner PDF, appended to the
// unchanged input as one incremental update, described by separate mark arguments or by one
// request in the ordering product's shape.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/grommets_report.h"
#include "tunsel-grommet/marks_session.h"

namespace tunsel::cli {

struct GrommetToolOptions {
  std::optional<grommet::SizeMm> order_size_mm;
  std::optional<double> scale;
  std::vector<std::string> edges{"top", "right", "bottom", "left"};
  std::string pages = "all";
  std::optional<std::string> request;  // the JSON text of a whole request
  std::optional<std::string> frame;    // "file" or "orderCentered"
  double spacing_mm = 500;
  double inset_mm = 20;
  double start_mm = 0;
  double end_mm = 0;
  double diameter_mm = 6;
  std::optional<std::uint8_t> quarter_turns;
  bool dry_run = false;
};

// The request text built from the mark arguments, keys in the request's order.
std::string built_grommet_request(const GrommetToolOptions& options);

// The report's size match: the inspection's state in kebab case and its file size, with the
// scale and turns the session used and the order size of the request (else `order`).
GrommetSizeMatch grommet_size_match_record(const grommet::InspectReport& inspection,
                                           const grommet::GrommetRequest& request,
                                           const std::optional<grommet::SizeMm>& order);

// The report of a finished session; `written_out` is the output when the file was written.
GrommetsReport grommets_report_from_session(const std::string& path,
                                            const std::optional<std::string>& written_out,
                                            bool dry_run,
                                            const grommet::GrommetSessionResult& result,
                                            const std::optional<grommet::SizeMm>& order);

std::expected<GrommetsReport, CliError> run_add_grommets(const std::string& path,
                                                         const std::optional<std::string>& out,
                                                         const GrommetToolOptions& options);

}  // namespace tunsel::cli
