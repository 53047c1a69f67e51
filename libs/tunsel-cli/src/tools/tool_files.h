// The file work of the writing tools: the output written through a temporary beside it that
// is flushed to disk before it takes the output's name, so that a failed write never leaves a
// half-written file nor loses the file that was there, and a link at the output is replaced
// rather than written through.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tunsel-cli/report.h"
#include "tunsel-cli/tools/tool_table.h"
#include "tunsel-pdf/transparency/transparency_scan.h"
#include "tunsel/record.h"

namespace tunsel::cli {

// `out` created, or an existing file replaced in one step. "write-failed" "{out}: {reason}".
std::expected<void, CliError> write_replacing(const std::string& out,
                                              std::span<const std::uint8_t> bytes);
// `out` created only when nothing is there at the final move: "output-exists" when something
// appeared meanwhile, else "write-failed".
std::expected<void, CliError> write_new_file(const std::string& out,
                                             std::span<const std::uint8_t> bytes);
// The same for output that `write` puts into the file at the temporary's path it is given;
// its error leaves nothing behind and is returned as it is.
using TemporaryWriter = std::function<std::expected<void, CliError>(const std::filesystem::path&)>;
std::expected<void, CliError> write_new_file_with(const std::string& out,
                                                  const TemporaryWriter& write);

// The analysis options of the transparency tools: the loaded profiles and recording switches,
// the sample resolution, and the document's CMYK output intent when no profile was given.
pdf::TransparencyScanOptions transparency_scan_options(const RecordOptions& colors,
                                                       double sample_dpi);
// The three failures of the transparency check and fix: "invalid-pdf" (the file does not
// load), "encrypted", "write-failed" (the new file cannot be made), each naming `path`.
CliError transparency_failure_error(const std::string& path,
                                    const pdf::FixTransparencyError& failure);

// The sample resolution of the transparency check, which the fix advertises with its text.
constexpr ToolArgument sample_dpi_argument(int at) {
  return {.name = "sample_dpi",
          .kind = ArgumentKind::Dpi,
          .shown_at = at,
          .type = "number",
          .description = "Resolution for checking the background under an image. Default: 50.",
          .number_default = 50};
}

}  // namespace tunsel::cli
