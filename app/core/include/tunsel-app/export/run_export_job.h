// The desktop export job: what one `ExportRequest` writes, by kind, with the shared progress
// record and cooperative cancel, and the texts its outcomes and the card use. No Qt: the
// window runs it on its background executor, the driver on its own thread.
//
// Every file the job writes goes through a temporary beside it that takes the final name only
// when complete, so a failure or a kill never leaves half a file where an earlier one was, and
// a link at an output is replaced, its target untouched. No target may be the open document
// (by file identity, links included): such an export fails before anything is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-app/export/export_job.h"
#include "tunsel-cli/reports/page_manifest.h"
#include "tunsel/export_progress.h"

namespace tunsel::app {

// Writes the request's output and sets `progress.done` as its last act, whatever it returns.
ExportOutcome run_export_job(const ExportRequest& request, ExportProgress& progress);

// The line under the card's "Export…" button: what the export will write.
UiMessage export_kind_description(const ExportSettings& settings, std::uint64_t page_count);
// The card's description of a kind, under its title.
std::string_view export_kind_card_text(ExportKind kind);

// `output` itself when not `several`; otherwise "{stem}-p{n}.{ext}" beside it ("{stem}-p{n}"
// without an extension), n being `page_number` (from 1).
std::filesystem::path page_output_path(const std::filesystem::path& output,
                                       std::uint64_t page_number, bool several);
// The last component as text; the whole path when it has none.
std::string export_file_name(const std::filesystem::path& path);
UiMessage export_pages_text(std::uint64_t count);
// "Nothing was saved.", "Saved {0}." or "Saved files: {0}. {1} – {2}.".
UiMessage export_saved_message(std::span<const std::filesystem::path> written);
// Cancelled with the written count; the reveal path is the output folder for Separations, the
// first written file otherwise, absent when nothing was written.
ExportOutcome cancelled_outcome(const ExportRequest& request,
                                std::span<const std::filesystem::path> written);

// The minimum-width field's text as points: trimmed, "," read as ".", else not a number.
double parse_min_width_text(std::string_view text);

// The CSV table of the coverage export for its page records (CRLF lines, quoted ink names,
// two decimals correctly rounded).
std::string coverage_csv_text(std::span<const cli::PageManifest> pages);

}  // namespace tunsel::app
