// The page record written as text: each page folder's "manifest.json" and the desktop's
// manifest and coverage files. In text form the record has no "dir" and its single-precision
// numbers take their shortest single form (0.1, not 0.10000000149011612).
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "platform/os/atomic_file.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/page_manifest.h"

namespace tunsel::cli {

inline constexpr std::string_view kManifestFileName = "manifest.json";

// The pretty text of `page` without "dir", then one line feed.
std::string page_manifest_text(const PageManifest& page);

// Writes `page_manifest_text` as "manifest.json" in `folder` through a temporary that takes
// the name when complete, replacing an earlier one. Error "write-failed": the manifest's path,
// ": " and the system's reason.
std::expected<void, CliError> write_page_manifest(const PageManifest& page,
                                                  const std::filesystem::path& folder);

// `write_page_manifest` up to the rename: the text written to the temporary, which takes its
// name when the caller commits the file (with the page's other files).
std::expected<platform::os::AtomicFile, CliError> stage_page_manifest(
    const PageManifest& page, const std::filesystem::path& folder);

// Appends the desktop's form of `page` to `out`: the pretty text without "dir", "overprint"
// true (the desktop always simulates it), nested `level` levels deep (its lines after the
// first indented by two spaces a level), without a final line feed.
void write_desktop_page_manifest(const PageManifest& page, std::string& out, int level = 0);

}  // namespace tunsel::cli
