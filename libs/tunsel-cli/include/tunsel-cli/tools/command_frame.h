// What every tool command shares on its input side: the common options, opening the input
// PDF, the page range, the ICC profile options, recording a page with its time, the total
// ink limit and the error records these produce. A command never aborts: each failure is a
// CliError that reaches the client as an error record.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/number_form.h"
#include "tunsel-cli/report.h"
#include "tunsel/core_error.h"
#include "tunsel/ink/icc_profile.h"
#include "tunsel/raster/band_sink.h"
#include "tunsel/record.h"
#include "tunsel/recorded_page.h"
#include "tunsel/source_document.h"

namespace tunsel::cli {

// The options of the commands that record or render pages. The argument readers fill the
// first five members; the rest keep these defaults unless a tool's own argument sets one.
struct CommonOptions {
  std::optional<std::uint64_t> first_page;  // from 1
  std::optional<std::uint64_t> last_page;
  std::optional<std::string> cmyk_profile;
  std::optional<std::string> rgb_profile;
  double dpi = 150;
  double limit = 300;  // total ink limit in percent
  std::uint16_t tile_size = 256;
  bool antialias = true;  // passed to every render
  bool simulate_overprint = true;
  bool convert_spots = false;            // passed to every recording
  bool black_point_compensation = true;  // passed to every recording
  std::uint8_t annotation_mode = 1;      // 0 none, 1 those marked to print, else all shown
  std::uint8_t aliasing_threshold = 1;   // read by the render only without antialias
};

// The options of one page recording: the loaded profiles and the recording switches.
using ColorOptions = RecordOptions;

// Pages first..last, from 1, both included.
struct PageRange {
  std::uint64_t first = 1;
  std::uint64_t last = 1;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};

struct ToolRecordedPage {
  RecordedPage page;
  double record_ms = 0;  // wall-clock time of the recording
};

// Reads the whole input file at `path` (as the client wrote it), up to the tools' input cap;
// a folder, a FIFO or a device is refused. Errors as `read_file_error` words them.
std::expected<std::vector<std::uint8_t>, CliError> read_tool_input(const std::string& path);
// The same checks for a tool that reads the file as it goes, without reading it.
std::optional<CliError> check_tool_input(const std::string& path);

// Reads the whole file at `path` (as the client wrote it) and opens it as a PDF document.
std::expected<SourceDocument, CliError> open_pdf_for_tool(const std::string& path);

// "file-not-found" for a missing file (ENOENT), else "read-failed" with the system's text.
CliError read_file_error(const std::string& path, int error_number);

// "encrypted" when the failure text holds "Decryption", else "invalid-pdf" with its text.
CliError invalid_pdf_error(const std::string& path, const CoreError& failure);

// The pages a command runs over, from the options' bounds cut to `page_count`.
std::expected<PageRange, CliError> parse_page_range(const CommonOptions& options,
                                                    std::uint64_t page_count);

// The recording options: the CMYK profile is read first (and a failure stops there), then
// the RGB profile, each checked for its colour space; then the recording switches.
std::expected<ColorOptions, CliError> load_icc_profile(const CommonOptions& options);

enum class WantedSpace : std::uint8_t { Cmyk, Rgb };

// No path: no profile. Otherwise the file read and parsed by the colour engine, whose header
// colour space must be the wanted one ("invalid-profile" otherwise).
std::expected<SharedIccProfile, CliError> read_icc_profile_file(
    const std::optional<std::string>& path, WantedSpace wanted);

// Records page `page_number` (from 1), timed; "render-failed" when recording fails.
std::expected<ToolRecordedPage, CliError> record_page_for_tool(const std::string& path,
                                                               const SourceDocument& document,
                                                               std::uint64_t page_number,
                                                               const ColorOptions& options);

// What a command over a page range starts from, made in the usual order: the input opened,
// the profiles loaded, then the range worked out.
struct ToolPageRun {
  SourceDocument document;
  ColorOptions record;
  PageRange range;
};
std::expected<ToolPageRun, CliError> open_tool_page_run(const std::string& path,
                                                        const CommonOptions& options);

// "page-range", "page {page} does not exist (the file has {count} pages)" unless the page lies
// in 1..count: the refusal of the commands that take one page.
std::expected<void, CliError> check_page_number(std::uint64_t page, std::uint64_t count);

// "render-failed", "{path}: page {page}: {error}".
CliError render_failed_error(const std::string& path, std::uint64_t page, std::string_view error);

// A finite limit above 0 in percent, or "invalid-option" with the hint "for example --limit
// 300".
std::expected<double, CliError> parse_total_ink_limit(double limit);

// A number as message texts write it: the shortest decimal form that reads back to the same
// double, never with an exponent, without ".0" for whole values, 0 for a negative zero.
using platform::text::message_number;

// The render options of a command: its dpi, tile size and render switches.
RenderOptions command_render_options(const CommonOptions& options);

}  // namespace tunsel::cli
