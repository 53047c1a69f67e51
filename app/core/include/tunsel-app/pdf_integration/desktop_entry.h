// The freedesktop counterpart of the PDF registration: a desktop entry "tunsel.desktop" in the
// user's applications folder that lists the program for application/pdf, so that file
// managers offer "Open with Tunsel", with the program's icon in the hicolor theme beside it.
// Installing never makes the program the default; "Choose default PDF app…" does, through
// xdg-mime, as the user's own choice (a freedesktop system has no settings page to hand the
// choice to). Removal is refused while the user's MIME associations choose the entry.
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

// `program` for an Exec key, quoted and escaped where it holds a reserved character, then
// " %F".
std::string desktop_exec_value(const std::filesystem::path& program);

// Writes the entry (replacing an older one) and the icon <data>/icons/hicolor/scalable/apps/
// tunsel.svg beside `folder`, and refreshes the folder's MIME cache when
// update-desktop-database is installed.
std::expected<void, std::string> install_desktop_entry(const std::filesystem::path& folder,
                                                       const std::filesystem::path& program);

// Installs the entry, then makes it the default for application/pdf with `xdg-mime default`;
// a failure of xdg-mime is its own message.
std::expected<void, std::string> choose_default_pdf_application(
    const std::filesystem::path& folder, const std::filesystem::path& program);

// Refused while a mimeapps.list chooses the entry for application/pdf; else removes it and
// its icon (missing ones are no fault) and refreshes the cache.
std::expected<RemovalOutcome, std::string> remove_desktop_entry(
    const std::filesystem::path& folder);

}  // namespace tunsel::app
