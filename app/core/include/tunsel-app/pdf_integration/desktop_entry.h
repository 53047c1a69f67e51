// The freedesktop counterpart of the PDF registration: a desktop entry "tunsel.desktop" in the
// user's applications folder that lists the program for application/pdf, so that file
// managers offer "Open with Tunsel". Installing never makes the program the default; removal
// is refused while `xdg-mime query default application/pdf` names the entry.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "tunsel-app/pdf_integration/pdf_integration.h"

namespace tunsel::app {

// $XDG_DATA_HOME/applications, else ~/.local/share/applications; none without either.
std::optional<std::filesystem::path> user_applications_folder();

// The entry's text: the name, the localized generic name and comment in every language, the
// MIME type and the command line that opens the selected files with `program`.
std::string desktop_entry_text(const std::filesystem::path& program);

// `program` quoted and escaped for an Exec key, then " %F".
std::string desktop_exec_value(const std::filesystem::path& program);

// Writes the entry (replacing an older one) and refreshes the folder's MIME cache when
// update-desktop-database is installed.
std::expected<void, std::string> install_desktop_entry(const std::filesystem::path& folder,
                                                       const std::filesystem::path& program);

// Refused while the entry is the default PDF application; else removes it (a missing entry
// is no fault) and refreshes the cache.
std::expected<RemovalOutcome, std::string> remove_desktop_entry(
    const std::filesystem::path& folder);

}  // namespace tunsel::app
