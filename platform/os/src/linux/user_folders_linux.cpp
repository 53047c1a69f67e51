/*
 * Chooses per-user base folders from environment variables: the first usable one wins, and a
 * folder below HOME is the last resort. An empty optional means that no candidate was found.
 */
#ifndef _WIN32
#include <cstdlib>

#include "platform/os/user_folders.h"

namespace tunsel::platform::os {
namespace {

// A set, non-empty variable as a folder.
std::optional<std::filesystem::path> folder_from(const char* name) {
  auto value = environment_value(name);
  if (!value || value->empty()) return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> home_folder(const char* below) {
  auto home = folder_from("HOME");
  if (!home) return std::nullopt;
  return *home / below;
}

}  // namespace

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied because a later change to the environment may invalidate getenv's pointer.
  return std::string(value);
}

std::optional<std::filesystem::path> settings_base_folder() {
  // An APPDATA that is set but empty ends the search with no folder. An empty LOCALAPPDATA, read
  // through folder_from, is passed over like an unset one.
  if (auto appdata = environment_value("APPDATA")) {
    if (appdata->empty()) return std::nullopt;
    return std::filesystem::path(*appdata);
  }
  if (auto config = folder_from("XDG_CONFIG_HOME")) return config;
  return home_folder(".config");
}

std::optional<std::filesystem::path> local_state_base_folder() {
  if (auto local = folder_from("LOCALAPPDATA")) return local;
  if (auto runtime = folder_from("XDG_RUNTIME_DIR")) return runtime;
  if (auto state = folder_from("XDG_STATE_HOME")) return state;
  return home_folder(".local/state");
}

}  // namespace tunsel::platform::os
#endif
