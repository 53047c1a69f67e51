// What the grommet commands of the driver share: the order size option, the request file, the
// inspection of the input file, and the two ways their errors are printed.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/grommets_report.h"
#include "tunsel-grommet/grommet_request_reader.h"
#include "tunsel-grommet/inspect.h"

namespace tunsel::dev {

// "210x297" (millimetres); nothing when the text is no such pair.
std::optional<grommet::SizeMm> parse_order_size(const std::string& text);

struct LoadedRequest {
  grommet::GrommetRequest request;
  grommet::GivenFlags given;
};
// The request file read and parsed: "invalid-request" "request: {reader's message}".
std::expected<LoadedRequest, cli::CliError> load_grommet_request(const std::string& path);

grommet::Strict<grommet::Inspection> inspect_file(const std::string& path,
                                                  const std::optional<grommet::SizeMm>& order);

// {"kind", "message", "details"} on standard error; returns 1.
int fail_strict(const grommet::StrictError& error);
// The error record with the grommet error's code and message; returns 1.
int fail_grommet(const grommet::GrommetError& error);

}  // namespace tunsel::dev
