// The user's own presets, kept in "presets.json" in the settings folder (or in memory only when
// there is none). Every change writes the whole file, after checking byte for byte that no one
// else changed it since this window last read or wrote it, through "presets.json.tmp" renamed
// into place. Main thread only; file access finishes before each call returns.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/atomic_file.h"
#include "tunsel-app/imposition/preset_file.h"

namespace tunsel::app {

inline constexpr std::string_view kPresetLibraryFileName = "presets.json";

struct LocalPresetLibrary {
  std::vector<Preset> presets;                // ids "custom-…", category Custom, unique
  std::optional<std::filesystem::path> path;  // none: memory only
  // The file as last read or written; none when it was missing or could not be read.
  std::optional<std::string> loaded_bytes;
  std::optional<UiMessage> load_error;  // while set, presets is empty and saves are refused
};

// Seams of the file writer for tests: the data's write call and the rename into place.
struct PresetWriteHooks {
  platform::os::WriteCall write_call;  // empty: write(2)
};

LocalPresetLibrary reload_local_presets(const std::optional<std::filesystem::path>& path);

// Writes `presets` as the library's whole file (or only keeps them, in memory) and makes them
// the library's list; nothing changes on failure.
std::expected<void, UiMessage> save_preset_library(LocalPresetLibrary& library,
                                                   std::vector<Preset> presets,
                                                   const PresetWriteHooks& hooks = {});

// Writes through the temporary beside `path` ("presets.json.tmp"): whatever stands there is
// removed first (a link goes, its target stays), the temporary is made new without following
// links, flushed, renamed over `path`, and the folder flushed.
std::expected<void, UiMessage> write_preset_file_atomically(const std::filesystem::path& path,
                                                            std::string_view bytes,
                                                            const PresetWriteHooks& hooks = {});

// The lowest free "custom-N" among `presets`.
std::string next_custom_preset_id(const std::vector<Preset>& presets);

std::expected<Preset, UiMessage> save_new_preset(LocalPresetLibrary& library, std::string_view name,
                                                 const Setup& setup,
                                                 std::optional<CutterReference> cutter,
                                                 const PresetWriteHooks& hooks = {});
std::expected<void, UiMessage> update_custom_preset(LocalPresetLibrary& library,
                                                    std::string_view id, std::string_view name,
                                                    const Setup& setup,
                                                    const PresetWriteHooks& hooks = {});
// Adds every preset of the file as a new custom preset; returns how many.
std::expected<std::size_t, UiMessage> import_preset_files(LocalPresetLibrary& library,
                                                          std::string_view bytes,
                                                          const PresetWriteHooks& hooks = {});
// Saves the list without the preset of this id.
std::expected<void, UiMessage> delete_custom_preset(LocalPresetLibrary& library,
                                                    std::string_view id,
                                                    const PresetWriteHooks& hooks = {});

// The panel's preset lists: the built-in presets followed by copies of the local ones.
struct PresetLists {
  LocalPresetLibrary library;
  std::vector<Preset> combined;
};

void refresh_preset_list(PresetLists& lists);
void reload_presets(PresetLists& lists, const std::optional<std::filesystem::path>& path);

}  // namespace tunsel::app
