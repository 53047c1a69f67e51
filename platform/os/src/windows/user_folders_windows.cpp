/*
 * Looks up environment variables as UTF-8 text and derives two per-user base folders from them,
 * each absent when its variable is unset or empty.
 */
#ifdef _WIN32
#include <windows.h>

#include "platform/os/user_folders.h"
#include "windows/windows_text.h"

namespace tunsel::platform::os {

std::optional<std::string> environment_value(const char* name) {
  const std::wstring wide = windows::wide_from_utf8(name);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The first size counts the terminator, the second call's length does not: "C:\Temp" gets a
  // buffer of 8 and is cut to 7.
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(length);
  return windows::utf8_from_wide(value);
}

std::optional<std::filesystem::path> settings_base_folder() {
  auto appdata = environment_value("APPDATA");
  if (!appdata || appdata->empty()) return std::nullopt;
  // Goes through UTF-16 because a narrow string would be read in the ANSI code page.
  return std::filesystem::path(windows::wide_from_utf8(*appdata));
}

std::optional<std::filesystem::path> local_state_base_folder() {
  auto local = environment_value("LOCALAPPDATA");
  if (!local || local->empty()) return std::nullopt;
  return std::filesystem::path(windows::wide_from_utf8(*local));
}

}  // namespace tunsel::platform::os
#endif
