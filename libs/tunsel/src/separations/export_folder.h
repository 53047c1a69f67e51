// The page folder of a separations export: what of an earlier export goes when a new one is
// complete (private to separations/).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tunsel::separations {

// True for a name this program gives the files of a page folder: a process-ink file
// ("Cyan.tif", "Magenta.tif", "Yellow.tif", "Black.tif"), "spot-N.tif" (N a number from 1
// without leading zeros), "composite.tif" or "manifest.json".
bool is_export_file_name(std::string_view name);

// True for a temporary that this program's writers leave beside one of those names when they
// are killed: "." + name + "." + twelve lower-case hexadecimal digits + ".tmp".
bool is_export_temporary_name(std::string_view name);

// Removes from `folder` the files of export naming that are not in `written`, and every
// export temporary; nothing else (other names, folders) is touched. Failures are ignored:
// the new export is complete either way. Looks at most limits::kMaxExportFolderEntries
// entries.
void remove_stale_export_files(const std::filesystem::path& folder,
                               std::span<const std::string> written);

}  // namespace tunsel::separations
