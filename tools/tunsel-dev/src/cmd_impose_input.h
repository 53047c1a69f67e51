// Reading the files of the impose commands: the whole file, or the driver's error record.
#pragma once

#include <expected>
#include <string>

#include "tunsel-cli/report.h"

namespace tunsel::dev {

// The file's bytes. Errors: "file-not-found", "read-failed", naming the path.
std::expected<std::string, cli::CliError> read_whole_file(const std::string& path);

}  // namespace tunsel::dev
