/*
 * Exercises the local preset library, which holds a list of presets, the bytes it last read or
 * wrote, and any load error. The usual path is a reload from a file, then an add, update, delete
 * or import. After that the tests compare the list in memory, loaded_bytes and the file on disk,
 * which must agree after a success and stay as they were after a refusal. A save is refused when
 * the file no longer matches the loaded bytes, so a reload has to come first. Without a path the
 * library works in memory only.
 */
#include "tunsel-app/imposition/preset_library.h"

#include <cerrno>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "tunsel-app/imposition/builtin_presets.h"

namespace tunsel::app {
namespace {

using testing::fresh_folder;
using testing::read_text;
using testing::write_text;

std::string english(const UiMessage& message) {
  return localize_message(message, Language::English);
}

// Keeps the stored order, so comparing the result checks the place of each preset as well as its
// id.
std::vector<std::string> ids(const LocalPresetLibrary& library) {
  std::vector<std::string> out;
  for (const Preset& preset : library.presets) out.push_back(preset.id);
  return out;
}

// Uses the real writer, so the text equals byte for byte what the library would save for the same
// list. The conflict tests depend on that.
std::string file_of(const std::vector<Preset>& presets) {
  PresetFile file;
  file.presets = presets;
  return serialize_preset_file(file).value();
}

// Takes the id as given, which lets tests build presets that the library has to reject.
Preset custom(std::string id, std::string name) {
  return Preset{std::move(id), std::move(name), PresetCategory::Custom, default_setup(),
                std::nullopt};
}

constexpr std::string_view kConflict =
    "The preset file changed outside this window. Reload presets before saving.";

TEST(PresetLibrary, MemoryOnlyKeepsPresetsAndWritesNothing) {
  const auto folder = fresh_folder("preset_library");
  PresetLists lists;
  // No path is passed, so the save below must succeed without any file.
  reload_presets(lists, std::nullopt);
  // The name is trimmed before it is stored, and the library picks the id itself.
  auto saved = save_new_preset(lists.library, "  Mine  ", default_setup(), std::nullopt);
  ASSERT_TRUE(saved.has_value()) << english(saved.error());
  EXPECT_EQ(saved->id, "custom-1");
  EXPECT_EQ(saved->name, "Mine");
  // The combined list is kept apart from the library and is read here only after this call. The
  // local preset comes behind the built-in ones.
  refresh_preset_list(lists);
  ASSERT_EQ(lists.combined.size(), builtin_presets().size() + 1);
  EXPECT_EQ(lists.combined.back().id, "custom-1");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(PresetLibrary, FirstSaveCreatesFolderAndFillsGaps) {
  // Two folder levels are missing below the test folder, and the first save has to create both.
  // The missing file itself is no load error.
  const auto path = fresh_folder("preset_library") / "settings" / "tunsel" / "presets.json";
  LocalPresetLibrary library = reload_local_presets(path);
  EXPECT_FALSE(library.load_error.has_value());
  ASSERT_TRUE(save_new_preset(library, "One", default_setup(), std::nullopt).has_value());
  EXPECT_EQ(read_text(path), file_of(library.presets));
  // A save must also renew loaded_bytes. Otherwise the next save would take the library's own
  // write for an outside change.
  EXPECT_EQ(library.loaded_bytes, read_text(path));

  // Ids 1 and 3 are taken, so the next save gets the lowest free number, 2, and the one after it
  // gets 4. New presets go to the end whatever their number, which gives the order 1, 3, 2, 4.
  write_text(path, file_of({custom("custom-1", "a"), custom("custom-3", "c")}));
  library = reload_local_presets(path);
  ASSERT_TRUE(save_new_preset(library, "b", default_setup(), std::nullopt).has_value());
  ASSERT_TRUE(save_new_preset(library, "d", default_setup(), std::nullopt).has_value());
  EXPECT_EQ(ids(library),
            (std::vector<std::string>{"custom-1", "custom-3", "custom-2", "custom-4"}));
  // Each save wrote the whole list, so a fresh read sees the same.
  EXPECT_EQ(ids(reload_local_presets(path)), ids(library));
}

TEST(PresetLibrary, OutsideChangesAreRefusedUntilReload) {
  const auto path = fresh_folder("preset_library") / "presets.json";
  write_text(path, file_of({custom("custom-1", "a")}));
  LocalPresetLibrary library = reload_local_presets(path);

  // Byte-identical contents written elsewhere are no change.
  write_text(path, file_of({custom("custom-1", "a")}));
  ASSERT_TRUE(save_new_preset(library, "b", default_setup(), std::nullopt).has_value());

  // One space at the end leaves the JSON valid and the presets the same, but it still counts as a
  // change, because the contents are compared as bytes.
  const std::string edited = read_text(path) + " ";
  write_text(path, edited);
  auto refused = save_new_preset(library, "c", default_setup(), std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(english(refused.error()), kConflict);
  // The refused save touches neither side: the outside edit stays on disk and "c" is not added to
  // the list in memory.
  EXPECT_EQ(read_text(path), edited);
  EXPECT_EQ(library.presets.size(), 2u);

  library = reload_local_presets(path);
  ASSERT_TRUE(save_new_preset(library, "c", default_setup(), std::nullopt).has_value());

  // A file that has vanished is a conflict too, as the library still holds the bytes it loaded.
  // The refused delete must not bring the file back.
  std::filesystem::remove(path);
  auto deleted = delete_custom_preset(library, "custom-1");
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(english(deleted.error()), kConflict);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Reloading accepts the missing file as the new starting point, so the next save may create it
  // again.
  library = reload_local_presets(path);
  ASSERT_TRUE(save_new_preset(library, "d", default_setup(), std::nullopt).has_value());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(PresetLibrary, FileCreatedBeforeTheFirstSaveIsAConflict) {
  const auto path = fresh_folder("preset_library") / "presets.json";
  LocalPresetLibrary library = reload_local_presets(path);
  // The new file holds no presets, yet it differs from having no file at all, which is what the
  // library saw when it loaded.
  write_text(path, file_of({}));
  auto refused = save_new_preset(library, "a", default_setup(), std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(english(refused.error()), kConflict);
}

TEST(PresetLibrary, InvalidCustomIdBlocksSaves) {
  const auto folder = fresh_folder("preset_library");
  // Both ids lack the exact prefix "custom-": the first differs from it only by its capital
  // letter, the second altogether.
  for (const char* id : {"Custom-1", "cards-90x50"}) {
    const auto path = folder / "presets.json";
    const std::string text = file_of({custom(id, "a")});
    write_text(path, text);
    LocalPresetLibrary library = reload_local_presets(path);
    EXPECT_TRUE(library.presets.empty()) << id;
    // The bytes are kept although the presets were rejected, so the refusal below comes from the
    // load error and not from a conflict. Saving here would replace the user's file with a list
    // built on an empty one.
    EXPECT_EQ(library.loaded_bytes, text);
    ASSERT_TRUE(library.load_error.has_value()) << id;
    const std::string reason = english(*library.load_error);
    EXPECT_EQ(reason,
              "The local preset library contains an invalid custom ID. Import portable preset "
              "files through Browse presets.");
    auto refused = save_new_preset(library, "b", default_setup(), std::nullopt);
    ASSERT_FALSE(refused.has_value());
    // The refusal carries the reason of the failed load, so the user learns why saving is blocked.
    EXPECT_EQ(english(refused.error()), "The local preset file was not changed: " + reason);
    EXPECT_EQ(read_text(path), text);
  }
  // "custom-" alone is a custom id; a stored category becomes Custom.
  Preset bare = custom("custom-", "bare");
  bare.category = PresetCategory::Cards;
  write_text(folder / "presets.json", file_of({bare}));
  LocalPresetLibrary library = reload_local_presets(folder / "presets.json");
  ASSERT_FALSE(library.load_error.has_value());
  EXPECT_EQ(library.presets.at(0).category, PresetCategory::Custom);
}

TEST(PresetLibrary, UnreadableOrInvalidFilesFailTheLoad) {
  const auto folder = fresh_folder("preset_library");
  // A folder at this path exists but cannot be read as a file. Nothing was read, so loaded_bytes
  // stays unset.
  std::filesystem::create_directory(folder / "presets.json");
  LocalPresetLibrary library = reload_local_presets(folder / "presets.json");
  ASSERT_TRUE(library.load_error.has_value());
  EXPECT_TRUE(english(*library.load_error)
                  .starts_with("Cannot read preset file " + (folder / "presets.json").string()));
  EXPECT_FALSE(library.loaded_bytes.has_value());

  // Valid JSON of the wrong shape. Reading succeeds and only the parsing fails, so the bytes are
  // kept, unlike in the folder case above.
  write_text(folder / "other.json", "[]");
  library = reload_local_presets(folder / "other.json");
  ASSERT_TRUE(library.load_error.has_value());
  EXPECT_TRUE(english(*library.load_error).starts_with("Invalid preset file: "));
  EXPECT_EQ(library.loaded_bytes, "[]");
}

TEST(PresetLibrary, ImportRenumbersIntoCustom) {
  LocalPresetLibrary library = reload_local_presets(std::nullopt);
  ASSERT_TRUE(save_new_preset(library, "a", default_setup(), std::nullopt).has_value());
  Preset card = builtin_presets().at(1);
  // Has the same id as the preset already in the library, so the import has to give it a new one.
  Preset second = custom("custom-1", "again");
  second.cutter = CutterReference{"Uchida AeroCut X", 220, "manual"};
  auto count = import_preset_files(library, file_of({card, second}));
  ASSERT_TRUE(count.has_value()) << english(count.error());
  // Counts the presets added by this import, not the three now in the library.
  EXPECT_EQ(*count, 2u);
  // custom-1 is taken, so the imported presets get 2 and 3 in the order of the file.
  EXPECT_EQ(ids(library), (std::vector<std::string>{"custom-1", "custom-2", "custom-3"}));
  EXPECT_EQ(library.presets.at(1).name, card.name);
  EXPECT_EQ(library.presets.at(1).category, PresetCategory::Custom);
  EXPECT_EQ(library.presets.at(2).cutter, second.cutter);

  // Ids are replaced on import, but a repeated id inside the file is still refused, and neither of
  // its presets is added.
  auto duplicate = import_preset_files(library, file_of({custom("x", "a"), custom("x", "b")}));
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_EQ(english(duplicate.error()), "Preset IDs must be unique, and names must not be empty.");
  EXPECT_EQ(library.presets.size(), 3u);
}

TEST(PresetLibrary, UpdateKeepsIdPlaceAndCutter) {
  LocalPresetLibrary library = reload_local_presets(std::nullopt);
  // Only the first preset gets a cutter. The update call has no argument for one, so the stored
  // reference must survive by itself.
  ASSERT_TRUE(save_new_preset(library, "a", default_setup(), CutterReference{"m", 220, "s"}));
  ASSERT_TRUE(save_new_preset(library, "b", default_setup(), std::nullopt));
  app::Setup changed = default_setup();
  changed.bleed = 1;
  ASSERT_TRUE(update_custom_preset(library, "custom-1", " renamed ", changed).has_value());
  EXPECT_EQ(ids(library), (std::vector<std::string>{"custom-1", "custom-2"}));
  EXPECT_EQ(library.presets.at(0).name, "renamed");
  EXPECT_EQ(library.presets.at(0).setup, changed);
  ASSERT_TRUE(library.presets.at(0).cutter.has_value());

  app::Setup broken = default_setup();
  broken.bleed = -1;
  // The setups are held by pointer to the locals above, which outlive the loop.
  struct Case {
    const char* id;
    const char* name;
    const app::Setup* setup;
    const char* message;
  } cases[] = {
      {"cards-90x50", "x", &changed, "Select a custom preset to update."},
      {"custom-1", " ", &changed, "Enter a preset name."},
      // Updating checks the setup before the name; adding the other way round.
      {"custom-1", " ", &broken, "Bleed and gutters must be zero or more."},
  };
  for (const Case& c : cases) {
    auto refused = update_custom_preset(library, c.id, c.name, *c.setup);
    ASSERT_FALSE(refused.has_value()) << c.message;
    EXPECT_EQ(english(refused.error()), c.message);
  }
  auto added = save_new_preset(library, " ", broken, std::nullopt);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(english(added.error()), "Enter a preset name.");
}

TEST(PresetLibrary, TemporaryLinkIsReplacedNotFollowed) {
  const auto folder = fresh_folder("preset_library");
  write_text(folder / "victim.txt", "keep");
  // The link sits at the target name with ".tmp" added. If the save wrote through it, the presets
  // would end up in victim.txt.
  ASSERT_EQ(::symlink("victim.txt", (folder / "presets.json.tmp").c_str()), 0);
  LocalPresetLibrary library = reload_local_presets(folder / "presets.json");
  ASSERT_TRUE(save_new_preset(library, "a", default_setup(), std::nullopt).has_value());
  EXPECT_EQ(read_text(folder / "victim.txt"), "keep");
  // symlink_status looks at the entry itself and does not follow it, so a link left behind would
  // be noticed even if its target were gone.
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::symlink_status(folder / "presets.json.tmp")));
  EXPECT_EQ(read_text(folder / "presets.json"), *library.loaded_bytes);
}

TEST(PresetLibrary, FailedWritesChangeNothing) {
  const auto folder = fresh_folder("preset_library");
  const auto path = folder / "presets.json";
  LocalPresetLibrary library = reload_local_presets(path);
  ASSERT_TRUE(save_new_preset(library, "a", default_setup(), std::nullopt).has_value());
  const std::string before = read_text(path);

  PresetWriteHooks full_disk;
  // Fails as write() does on a full disk: it returns -1 and sets errno, whose text must appear in
  // the message. The hook is passed to one save only, so the later save runs without it.
  full_disk.write_call = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  auto refused = save_new_preset(library, "b", default_setup(), std::nullopt, full_disk);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(english(refused.error()),
            "Cannot save preset file " + path.string() + ": No space left on device");
  EXPECT_EQ(read_text(path), before);
  EXPECT_EQ(library.presets.size(), 1u);
  // The old bytes must stay in place after the failure. Had they moved on to the unsaved text, the
  // next save would be refused as a conflict instead of succeeding.
  EXPECT_EQ(library.loaded_bytes, before);
  ASSERT_TRUE(save_new_preset(library, "b", default_setup(), std::nullopt).has_value());

  // A rename that cannot replace the target (a folder with something in it stands there).
  const auto blocked = folder / "blocked.json";
  std::filesystem::create_directories(blocked / "inside");
  // Calls the writer directly, so the conflict check of the library plays no part and the failure
  // comes from the write itself.
  auto renamed = write_preset_file_atomically(blocked, "{}");
  ASSERT_FALSE(renamed.has_value());
  EXPECT_TRUE(english(renamed.error()).starts_with("Cannot save preset file " + blocked.string()));
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

}  // namespace
}  // namespace tunsel::app
