// What every PDF-writing driver command shares: reading IN, the rules for OUT, and turning an
// edit error into the error record.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/atomic_file.h"
#include "tunsel-cli/report.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::dev {

// The bytes of IN. Errors: "file-not-found" (not a regular file), "read-failed".
std::expected<std::vector<std::uint8_t>, cli::CliError> read_edit_input(const std::string& path);
// The same checks for a command that reads IN as it goes: a regular file it can open.
std::optional<cli::CliError> check_edit_input(const std::string& path);

// OUT must be a new file: "same-file" when it names the input, "output-exists" when it exists.
std::optional<cli::CliError> check_output(const std::string& in, const std::string& out);
// Writes OUT whole or not at all, refusing an existing file ("output-exists"; "write-failed").
std::optional<cli::CliError> write_output(const std::string& out,
                                          const std::vector<std::uint8_t>& bytes);
// The same for output that a writer puts into the unfinished file (or into the file at its
// temporary_path()); the writer's error leaves nothing behind and is returned as it is.
using OutputWriter = std::function<std::optional<cli::CliError>(platform::os::AtomicFile&)>;
std::optional<cli::CliError> write_output_with(const std::string& out, const OutputWriter& write);

// The error record of an edit error: its code and message.
cli::CliError edit_error(const pdf::PdfEditError& error);

}  // namespace tunsel::dev
