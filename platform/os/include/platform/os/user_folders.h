// The per-user folders of the desktop program, as each system names them.
//
// Windows: the roaming folder is APPDATA and the local one LOCALAPPDATA. Elsewhere the
// Windows variables still win when they are set (so a script can point both programs at the
// same place), then the freedesktop base directories: the configuration folder
// (XDG_CONFIG_HOME, else ~/.config) for settings, and the runtime folder (XDG_RUNTIME_DIR,
// else XDG_STATE_HOME, else ~/.local/state) for what lives only while the program runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tunsel::platform::os {

// The value of an environment variable; none when it is not set (an empty value is returned
// as the empty text).
std::optional<std::string> environment_value(const char* name);

// Where settings files go. None when APPDATA is set to the empty text, or when no folder can
// be named at all.
std::optional<std::filesystem::path> settings_base_folder();

// Where per-session state of a running program goes (the single-instance endpoint). None when
// no folder can be named.
std::optional<std::filesystem::path> local_state_base_folder();

}  // namespace tunsel::platform::os
