// What every pdf-edit action shares: reading IN and turning an edit error into the error
// record.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tunsel-cli/report.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::dev {

// The bytes of IN. Errors: "file-not-found" (not a regular file), "read-failed".
std::expected<std::vector<std::uint8_t>, cli::CliError> read_edit_input(const std::string& path);

// The error record of an edit error: its code and message.
cli::CliError edit_error(const pdf::PdfEditError& error);

}  // namespace tunsel::dev
