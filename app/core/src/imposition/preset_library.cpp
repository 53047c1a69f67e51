/*
 * Keeps the user's custom presets in memory and, when a path is given, in one JSON file. Each
 * change copies the preset list, edits the copy and hands it to save_preset_library, which
 * replaces the list in memory after the write has succeeded, so a failure leaves the library as it
 * was. The bytes last read or written are remembered, and a save is refused when the file on disk
 * no longer matches them. A load error blocks saving until the library is reloaded. The combined
 * list is a separate copy, so it needs refresh_preset_list after each change.
 */
#include "tunsel-app/imposition/preset_library.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

#include "platform/os/read_file.h"
#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/source_text.h"
#include "tunsel-app/limits.h"
#include "tunsel-pdf/impose/free_grid.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;

// Marks the ids of the local library. next_custom_preset_id creates them with it, and
// reload_local_presets refuses a file with other ids.
constexpr std::string_view kCustomPrefix = "custom-";
constexpr std::string_view kConflict =
    "The preset file changed outside this window. Reload presets before saving.";

std::string system_text(int error_number) { return std::system_category().message(error_number); }

UiMessage read_failure(const std::filesystem::path& path, std::string reason) {
  return UiMessage::templ("Cannot read preset file {0}: {1}",
                          std::vector<std::string>{path.string(), std::move(reason)});
}

UiMessage save_failure(const std::filesystem::path& path, int error_number) {
  return UiMessage::templ("Cannot save preset file {0}: {1}",
                          std::vector<std::string>{path.string(), system_text(error_number)});
}

UiMessage no_argument_message(std::string_view english) {
  return UiMessage::templ(english, std::vector<UiMessage>{});
}

// The file's bytes; a missing file as an empty optional.
std::expected<std::optional<std::string>, UiMessage> read_library_file(
    const std::filesystem::path& path) {
  // Asking for one byte beyond the limit makes an oversized file recognizable: a file of exactly
  // the limit passes, while a larger one comes back one byte too long and is refused below.
  auto bytes = os::read_file_prefix(path, limits::kMaxPresetFileBytes + 1);
  if (!bytes) {
    // A missing file is the normal state before the first save, so it is kept apart from a read
    // error.
    if (bytes.error().missing) return std::optional<std::string>();
    return std::unexpected(read_failure(path, bytes.error().reason));
  }
  if (bytes->size() > limits::kMaxPresetFileBytes)
    return std::unexpected(read_failure(path, system_text(EFBIG)));
  return std::optional<std::string>(std::move(*bytes));
}

bool has_id(const std::vector<Preset>& presets, std::string_view id) {
  for (const Preset& preset : presets)
    if (preset.id == id) return true;
  return false;
}

std::string_view trimmed(std::string_view text) { return pdf::impose::trim_unicode_space(text); }

}  // namespace

// Failures are reported inside the returned library, not as an error result: load_error is set and
// the preset list stays empty.
LocalPresetLibrary reload_local_presets(const std::optional<std::filesystem::path>& path) {
  LocalPresetLibrary library;
  if (!path) return library;
  // The path is stored before reading, so a library that failed to load still counts as one with a
  // file and not as one in memory.
  library.path = *path;
  auto bytes = read_library_file(*path);
  if (!bytes) {
    library.load_error = std::move(bytes.error());
    return library;
  }
  if (!*bytes) return library;
  // The bytes are kept exactly as read, because save_preset_library compares them with the file
  // byte for byte.
  library.loaded_bytes = std::move(**bytes);
  auto file = load_preset_file(*library.loaded_bytes);
  if (!file) {
    library.load_error = std::move(file.error());
    return library;
  }
  // The list is taken over after the loop, so a single id without the prefix leaves the library
  // empty instead of partly filled.
  for (Preset& preset : file->presets) {
    if (!preset.id.starts_with(kCustomPrefix)) {
      library.load_error = no_argument_message(
          "The local preset library contains an invalid custom ID. Import portable preset files "
          "through Browse presets.");
      return library;
    }
    // The category in the file is overridden, so presets from this file are custom whatever it
    // claims.
    preset.category = PresetCategory::Custom;
  }
  library.presets = std::move(file->presets);
  return library;
}

std::expected<void, UiMessage> write_preset_file_atomically(const std::filesystem::path& path,
                                                            std::string_view bytes,
                                                            const PresetWriteHooks& hooks) {
  const std::filesystem::path folder = path.parent_path();
  // A bare file name has an empty parent path, and then there is no folder to create.
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(UiMessage::text(error.message()));
  }
  std::filesystem::path temporary = path;
  // The old extension is replaced, not extended: both presets.json and presets.dat give
  // presets.json.tmp. The temporary stays in the folder of the target.
  temporary.replace_extension("json.tmp");
  // The temporary's name is fixed, so whatever stands there (a file left by a crash, or a link
  // planted to redirect the write) is removed rather than opened; the new one is created
  // exclusively and never through a link.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(save_failure(path, errno));
  os::AtomicFileOptions options;
  options.existing = os::ExistingTarget::Replace;
  options.write_call = hooks.write_call;
  options.temporary_name = os::TemporaryName::Given;
  // Just the file name is passed, without the folder.
  options.given_temporary_name = temporary.filename().string();
  auto file = os::AtomicFile::create(path, std::move(options));
  if (!file) return std::unexpected(save_failure(path, file.error().error_number));
  if (auto written = file->write(bytes); !written)
    return std::unexpected(save_failure(path, written.error().error_number));
  if (auto committed = file->commit(); !committed)
    return std::unexpected(save_failure(path, committed.error().error_number));
  return {};
}

std::expected<void, UiMessage> save_preset_library(LocalPresetLibrary& library,
                                                   std::vector<Preset> presets,
                                                   const PresetWriteHooks& hooks) {
  // Saving after a failed load would replace a file that could not be read with a list that lacks
  // its presets.
  if (library.load_error)
    return std::unexpected(UiMessage::templ("The local preset file was not changed: {0}",
                                            std::vector<UiMessage>{*library.load_error}));
  PresetFile file;
  // The list is copied, because the original is still needed for the library once the write is
  // done.
  file.presets = presets;
  auto text = serialize_preset_file(file);
  if (!text) return std::unexpected(std::move(text.error()));
  // Without a path the change is complete as soon as the memory is updated.
  if (!library.path) {
    library.presets = std::move(presets);
    return {};
  }
  // The file is read again right before writing, to notice a change made by another window or
  // program since the last load or save.
  auto on_disk = read_library_file(*library.path);
  if (!on_disk) return std::unexpected(std::move(on_disk.error()));
  // Three cases count as a conflict: the file has appeared, it has vanished, or its content
  // differs. The contents are compared just when both sides have a value, since the first test has
  // already handled the others.
  if (on_disk->has_value() != library.loaded_bytes.has_value() ||
      (library.loaded_bytes && **on_disk != *library.loaded_bytes))
    return std::unexpected(no_argument_message(kConflict));
  if (auto written = write_preset_file_atomically(*library.path, *text, hooks); !written)
    return std::unexpected(std::move(written.error()));
  // The text just written becomes the new reference. Without this, the next save from the same
  // window would report a conflict with its own earlier write.
  library.loaded_bytes = std::move(*text);
  library.presets = std::move(presets);
  return {};
}

// Returns the lowest free number, so gaps are filled: with custom-1 and custom-3 present the
// result is custom-2. The id of a deleted preset can therefore come back for a new one.
std::string next_custom_preset_id(const std::vector<Preset>& presets) {
  for (std::uint64_t n = 1;; ++n) {
    std::string id = std::string(kCustomPrefix) + std::to_string(n);
    if (!has_id(presets, id)) return id;
  }
}

std::expected<Preset, UiMessage> save_new_preset(LocalPresetLibrary& library, std::string_view name,
                                                 const Setup& setup,
                                                 std::optional<CutterReference> cutter,
                                                 const PresetWriteHooks& hooks) {
  const std::string_view clean = trimmed(name);
  if (clean.empty()) return std::unexpected(no_argument_message("Enter a preset name."));
  // The setup is planned before it is stored, because load_preset_file refuses a whole file over
  // one setup that cannot be planned.
  if (auto planned = plan_setup(setup); !planned)
    return std::unexpected(source_text_message(std::move(planned.error())));
  std::vector<Preset> presets = library.presets;
  Preset added{next_custom_preset_id(presets), std::string(clean), PresetCategory::Custom, setup,
               std::move(cutter)};
  // Copied, not moved, because the added preset is also the return value, which tells the caller
  // its new id.
  presets.push_back(added);
  if (auto saved = save_preset_library(library, std::move(presets), hooks); !saved)
    return std::unexpected(std::move(saved.error()));
  return added;
}

// Changes the name and the setup. The id, the category and the cutter reference of the preset stay
// as they are.
std::expected<void, UiMessage> update_custom_preset(LocalPresetLibrary& library,
                                                    std::string_view id, std::string_view name,
                                                    const Setup& setup,
                                                    const PresetWriteHooks& hooks) {
  if (auto planned = plan_setup(setup); !planned)
    return std::unexpected(source_text_message(std::move(planned.error())));
  const std::string_view clean = trimmed(name);
  if (clean.empty()) return std::unexpected(no_argument_message("Enter a preset name."));
  std::vector<Preset> presets = library.presets;
  for (Preset& preset : presets) {
    if (preset.id != id) continue;
    preset.name = std::string(clean);
    preset.setup = setup;
    // Returning here matters: the list has been moved away, so the loop must not continue over it.
    return save_preset_library(library, std::move(presets), hooks);
  }
  return std::unexpected(no_argument_message("Select a custom preset to update."));
}

std::expected<std::size_t, UiMessage> import_preset_files(LocalPresetLibrary& library,
                                                          std::string_view bytes,
                                                          const PresetWriteHooks& hooks) {
  auto file = load_preset_file(bytes);
  if (!file) return std::unexpected(std::move(file.error()));
  std::vector<Preset> presets = library.presets;
  for (Preset& imported : file->presets) {
    // The id from the file is discarded. The new one is chosen against the growing list, so two
    // presets imported into a library that holds custom-1 become custom-2 and custom-3.
    imported.id = next_custom_preset_id(presets);
    imported.category = PresetCategory::Custom;
    presets.push_back(std::move(imported));
  }
  if (auto saved = save_preset_library(library, std::move(presets), hooks); !saved)
    return std::unexpected(std::move(saved.error()));
  // The presets were moved out one by one, but the vector keeps its length, so this is still the
  // number imported.
  return file->presets.size();
}

std::expected<void, UiMessage> delete_custom_preset(LocalPresetLibrary& library,
                                                    std::string_view id,
                                                    const PresetWriteHooks& hooks) {
  std::vector<Preset> presets = library.presets;
  // An id that is not in the library removes nothing, and the unchanged list is saved.
  std::erase_if(presets, [&](const Preset& preset) { return preset.id == id; });
  return save_preset_library(library, std::move(presets), hooks);
}

void refresh_preset_list(PresetLists& lists) {
  // Built-in presets come first and the local ones follow in library order. The reassignment
  // invalidates pointers that find_preset, browser_rows or quick_chip_presets returned from the
  // old list.
  lists.combined = builtin_presets();
  lists.combined.insert(lists.combined.end(), lists.library.presets.begin(),
                        lists.library.presets.end());
}

void reload_presets(PresetLists& lists, const std::optional<std::filesystem::path>& path) {
  // The library has to be loaded first, because the combined list is copied from it.
  lists.library = reload_local_presets(path);
  refresh_preset_list(lists);
}

}  // namespace tunsel::app
