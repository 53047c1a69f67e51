// What the driver commands that render one page share: their common options, and opening a
// PDF and recording the page, with the driver's error records ("file-not-found",
// "read-failed", "invalid-pdf", "encrypted", "page-range", "render-failed" for a recording that
// failed, "invalid-option").
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel/ink/icc_profile.h"
#include "tunsel/record_warning.h"
#include "tunsel/recorded_page.h"
#include "tunsel/source_document.h"

namespace tunsel::dev {

// FILE --page N --dpi D [--cmyk-profile FILE]; the rest belongs to the command.
struct PageCommandArgs {
  std::string file;
  std::size_t page = 1;  // counted from 1
  double dpi = 150;
  std::string cmyk_profile;
};

// Called for every other "--" option with the argument after it (null at the end); answers
// whether the option took that argument as its value, or the option's error.
using OtherOption =
    std::function<std::expected<bool, cli::CliError>(const std::string&, const std::string*)>;

std::expected<PageCommandArgs, cli::CliError> parse_page_command(std::span<const std::string> args,
                                                                 const OtherOption& other);

// The bounds of `--first-page A --last-page B` (either may be left out); the pages they give
// are worked out by the tool commands' page range, which every such command goes through.
struct PageRangeArgs {
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
};

// Takes --first-page and --last-page with their value (answering true), leaves other options
// (false); a value that is not a whole number is an invalid-option error.
std::expected<bool, cli::CliError> take_range_option(const std::string& option,
                                                     const std::string* next, PageRangeArgs& range);

// The tool commands' options of a driver command: its dpi, its CMYK profile and its pages
// (`range`, or the one page of --page when `argv` names one).
cli::CommonOptions tool_options(std::span<const std::string> argv, const PageCommandArgs& args,
                                const PageRangeArgs& range);

// A finite decimal number that is the whole text ("150", "72.5", "1e2"), or nothing:
// hexadecimal, blanks, a plus sign, trailing characters and infinities are refused.
std::optional<double> parse_finite(const std::string& text);

// A decimal number that is the whole text. One out of range still names a number (its
// infinity or zero), so that the command it is for decides whether it is usable.
std::optional<double> parse_decimal(const std::string& text);

// A comma-separated list of page numbers ("1,3"), each a whole decimal number, or nothing.
std::optional<std::vector<std::uint64_t>> parse_page_list(const std::string& text);
// The value of --pages as such a list; else "invalid-option" "--pages takes page numbers
// separated by commas, not {value}".
std::expected<std::vector<std::uint64_t>, cli::CliError> pages_option(const std::string& value);

// The IN [OUT] of a fix: one or two words ("the fix takes IN [OUT]"), OUT left out only on a
// dry run ("OUT is required unless --dry-run"); both "invalid-option".
struct FixFiles {
  std::string in;
  std::optional<std::string> out;
};
std::expected<FixFiles, cli::CliError> fix_files(std::span<const std::string> positional,
                                                 bool dry_run);

// Reads an ICC profile file; an empty path gives no profile.
std::expected<SharedIccProfile, cli::CliError> load_profile_option(const std::string& path);

// Opens the PDF file at `path`.
std::expected<SourceDocument, cli::CliError> open_pdf_file(const std::string& path);

// Records page `page_number` (counted from 1) of the file at `path`.
std::expected<RecordedPage, cli::CliError> load_recorded_page(const std::string& path,
                                                              std::size_t page_number,
                                                              const SharedIccProfile& cmyk_profile);

// The codes of the recording's warnings and of the render's own, each once, in code order.
platform::json::Json warnings_json(const RecordWarningSet& recording,
                                   const RecordWarningSet& render);

}  // namespace tunsel::dev
