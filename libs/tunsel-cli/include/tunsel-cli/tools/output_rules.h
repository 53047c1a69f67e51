// What the tool commands that write files share: whether an output names the input, files
// that take their final name only when complete, the default output names and the write
// errors.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "tunsel-cli/report.h"
#include "tunsel/core_error.h"

namespace tunsel::cli {

// Whether an output names the input: the one rule of the platform layer.
using platform::os::paths_refer_to_same_file;

// The refusal of an output that names the input: "invalid-option", "the output file must
// differ from the input file".
CliError output_names_input_error();

// A temporary file beside `target`, named ".tmp" and 6 random letters and digits, created
// new; `persist_temp_file` gives it the target's name. An existing target is replaced only
// with ExistingTarget::Replace; with Refuse the move fails with the already-exists kind,
// also for a target created after the command's own check. A temporary released without
// being moved is deleted.
std::expected<platform::os::AtomicFile, platform::os::FileError> create_temp_file(
    const std::filesystem::path& target,
    platform::os::ExistingTarget existing = platform::os::ExistingTarget::Refuse);
std::expected<void, platform::os::FileError> persist_temp_file(platform::os::AtomicFile& file);

// A failed move: "output-exists" for the already-exists kind, else "write-failed" with
// "failed to persist temporary file: " and the system's text.
CliError output_create_error(const std::string& path, const platform::os::FileError& error);

// "write-failed", "{path}: {text}", from the core library or from the file system (its text,
// or the system's text of an error number).
CliError tool_write_failed_error(const std::string& path, const CoreError& error);
CliError tool_write_failed_io_error(const std::string& path, std::string_view system_text);
CliError tool_write_failed_system_error(const std::string& path, int error_number);

// "{stem}-fixed.pdf" beside the input (stem "out" when the input has no file name).
std::filesystem::path default_fixed_output_path(const std::filesystem::path& input);
// "{stem}-{tag}.pdf" beside the input (stem "document" when the input has no file name).
std::filesystem::path default_output_path(const std::filesystem::path& input, std::string_view tag);

}  // namespace tunsel::cli
