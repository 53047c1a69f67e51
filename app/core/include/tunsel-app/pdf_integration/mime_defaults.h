// The user's default application for a MIME type as the freedesktop MIME associations define
// it: the first [Default Applications] entry for the type in the mimeapps.list files, read in
// their order of precedence (the user's configuration folder, the system's, then the data
// folders; each desktop's own list before the shared one). A type that only one installed
// program handles has no default here: nobody chose it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::app {

// The mimeapps.list files to read, highest precedence first, from XDG_CONFIG_HOME (else
// ~/.config), XDG_CONFIG_DIRS (else /etc/xdg), XDG_DATA_HOME (else ~/.local/share) and
// XDG_DATA_DIRS (else /usr/local/share:/usr/share), with XDG_CURRENT_DESKTOP's lists first.
std::vector<std::filesystem::path> mimeapps_list_paths();

// The desktop entry id listed first for `mime` in the first file that lists one; none when no
// file does.
std::optional<std::string> chosen_default_application(std::string_view mime);

// The same for one file's text: the first id of `mime` under [Default Applications].
std::optional<std::string> default_application_in(std::string_view mimeapps_text,
                                                  std::string_view mime);

}  // namespace tunsel::app
