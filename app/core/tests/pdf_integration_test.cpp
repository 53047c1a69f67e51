/*
 * Exercises the registration of the program as a PDF handler on two platforms: Windows registry
 * rows, kept in a JSON file that stands in for the registry, and Linux desktop entries with the
 * mimeapps.list files that name a default. The registry tests register, read back and remove rows
 * in one store, and removal first looks at the user's own choice. The Linux tests point the XDG
 * variables and PATH into a scratch folder, so the machine's real settings and tools do not decide
 * the result. In both halves a refused removal is a successful call with the outcome Refused,
 * while an error means the work could not be done.
 */
#include "tunsel-app/pdf_integration/pdf_integration.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "tunsel-app/pdf_integration/desktop_entry.h"
#include "tunsel-app/pdf_integration/json_registry_store.h"
#include "tunsel-app/pdf_integration/linux_texts.h"
#include "tunsel-app/pdf_integration/mime_defaults.h"
#include "tunsel-app/pdf_integration/registry_rows.h"

namespace tunsel::app {
namespace {

using platform::json::Json;

constexpr const char* kProgram = "C:\\Program Files\\Tunsel\\tunsel.exe";

JsonRegistryStore open_store(const std::filesystem::path& path) {
  auto store = JsonRegistryStore::open(path);
  EXPECT_TRUE(store) << store.error();
  return std::move(*store);
}

// Returns a failed read as its message in parentheses, so that a missing value cannot pass for an
// empty one. The OpenWithProgids row needs this, since its expected data is "".
std::string value_of(JsonRegistryStore& store, std::string_view key, std::string_view name) {
  auto value = store.read_string(key, name);
  return value ? *value : "(" + value.error().message + ")";
}

// Compares each row with what the store returns, then pins a few rows as literal text, because the
// loop alone would accept a wrong row that was also written wrongly.
TEST(PdfIntegration, RegistersTheSeventeenRowsWithEveryKeyAboveThem) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
  JsonRegistryStore store = open_store(dir / "registry.json");
  ASSERT_TRUE(register_pdf_integration(store, Language::English, kProgram));
  const auto rows = pdf_registry_rows(Language::English, kProgram);
  ASSERT_EQ(rows.size(), 17u);
  for (const RegistryRow& row : rows) EXPECT_EQ(value_of(store, row.key, row.name), row.data);

  // The "--" makes the parser take what follows as a file even if it starts with dashes, and the
  // quotes around %1 keep a path with spaces in one word.
  const std::string command = "\"C:\\Program Files\\Tunsel\\tunsel.exe\" -- \"%1\"";
  const std::string icon = "\"C:\\Program Files\\Tunsel\\tunsel.exe\",0";
  EXPECT_EQ(value_of(store, "Software\\Classes\\Tunsel.PDF\\shell\\open\\command", ""), command);
  EXPECT_EQ(value_of(store, "Software\\Classes\\Tunsel.PDF\\DefaultIcon", ""), icon);
  EXPECT_EQ(value_of(store, "Software\\Classes\\.pdf\\OpenWithProgids", "Tunsel.PDF"), "");
  EXPECT_EQ(value_of(store, "Software\\RegisteredApplications", "Tunsel"),
            "Software\\Tunsel\\Capabilities");
  EXPECT_EQ(value_of(store, "Software\\Classes\\Tunsel.PDF", ""), "PDF document");
  // One member per key, intermediate keys included, as the file shows them.
  for (const char* key :
       {"Software", "Software\\Classes", "Software\\Classes\\SystemFileAssociations",
        "Software\\Classes\\SystemFileAssociations\\.pdf\\shell", "Software\\Tunsel"}) {
    EXPECT_TRUE(store.tree().contains(key)) << key;
  }
  // The count covers keys, not rows: several rows can share a key, and parent keys without a row
  // of their own are members too. Adding a row under a new key changes this number as well as the
  // 17 above.
  EXPECT_EQ(store.tree().size(), 19u);

  // Registering again leaves the same entries.
  ASSERT_TRUE(store.save());
  // The tree to compare with is read back from the saved file, so the check also covers writing
  // and loading the store.
  const Json once = open_store(dir / "registry.json").tree();
  ASSERT_TRUE(register_pdf_integration(store, Language::English, kProgram));
  EXPECT_EQ(store.tree(), once);
}

TEST(PdfIntegration, PolishRowsCarryThePolishTexts) {
  // The lookup gives back the English key when it has no translation, which is how a build without
  // the catalogue is recognised.
  if (lookup_translation(Language::Polish, "Open with Tunsel") == "Open with Tunsel") {
    GTEST_SKIP() << "built without the Polish catalogue";
  }
  const auto rows = pdf_registry_rows(Language::Polish, kProgram);
  // Rows are addressed by position here, so inserting or reordering rows means changing these
  // indexes.
  EXPECT_EQ(rows[0].data, "Dokument PDF");
  EXPECT_EQ(rows[13].data, "Otwórz w Tunsel");
}

// Runs removal three times on one store: refused while the user's choice names this program, done
// once the choice names another, and harmless when nothing is left. The order matters, as each
// step starts from the tree the last one left.
TEST(PdfIntegration, RemovalKeepsTheProgramKeyAndRespectsTheUsersChoice) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
  JsonRegistryStore store = open_store(dir / "registry.json");
  ASSERT_TRUE(register_pdf_integration(store, Language::English, kProgram));

  // The choice is written in lower case while the registered name is Tunsel.PDF, so the comparison
  // has to ignore case for the removal to be refused.
  ASSERT_TRUE(store.set_string(kUserChoiceKey, "ProgId", "tunsel.pdf"));
  const Json before = store.tree();
  auto refused = unregister_pdf_integration(store);
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(*refused, RemovalOutcome::Refused);
  EXPECT_EQ(store.tree(), before) << "a refused removal removes nothing";
  // The status counts a refusal as a problem to show, although the call itself returned no error.
  EXPECT_TRUE(removal_status(refused).problem);

  ASSERT_TRUE(store.set_string(kUserChoiceKey, "ProgId", "Other.PDF.Viewer"));
  auto removed = unregister_pdf_integration(store);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, RemovalOutcome::Removed);
  EXPECT_TRUE(store.tree().contains("Software\\Tunsel"));
  for (const auto& [key, values] : store.tree().items()) {
    // The trailing backslash limits this check to subkeys; the key Software\Tunsel itself has to
    // stay, as checked above.
    EXPECT_FALSE(key.starts_with("Software\\Tunsel\\")) << key;
    EXPECT_FALSE(key.starts_with("Software\\Classes\\Tunsel.PDF")) << key;
    EXPECT_FALSE(key.find("Tunsel.Open") != std::string::npos) << key;
  }
  EXPECT_FALSE(store.read_string("Software\\RegisteredApplications", "Tunsel"));
  EXPECT_FALSE(store.read_string("Software\\Classes\\.pdf\\OpenWithProgids", "Tunsel.PDF"));

  // Removing what is not there is no fault.
  auto again = unregister_pdf_integration(store);
  ASSERT_TRUE(again);
  EXPECT_EQ(localize_message(removal_status(again).message, Language::English),
            "PDF integration is removed.");
}

// A choice that cannot be read must stop the removal with an error. Treating it as no choice would
// remove the rows without knowing what the user picked.
TEST(PdfIntegration, AUserChoiceThatIsNoTextFailsTheRemoval) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
  // The backslashes are escaped twice, once for C++ and once for JSON: four in the source are two
  // in the file and one in the key.
  testing::write_text(dir / "registry.json",
                      "{\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\"
                      "FileExts\\\\.pdf\\\\UserChoice\": {\"ProgId\": 7}}");
  JsonRegistryStore store = open_store(dir / "registry.json");
  auto removed = unregister_pdf_integration(store);
  ASSERT_FALSE(removed);
  const PdfIntegrationStatus status = removal_status(removed);
  EXPECT_TRUE(status.problem);
  EXPECT_EQ(localize_message(status.message, Language::English),
            "Cannot update PDF integration: the value is not a text");
}

TEST(DesktopEntry, ExecQuotesTheProgramPathOnlyWhereItMust) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/usr/bin/tunsel", "/usr/bin/tunsel %F"},
      {"/opt/tunsel-2.1/bin/tunsel", "/opt/tunsel-2.1/bin/tunsel %F"},
      {"/opt/100%/tunsel", "/opt/100%%/tunsel %F"},
      {"/opt/my apps/tunsel", R"("/opt/my apps/tunsel" %F)"},
      {"/opt/it's/tunsel", R"("/opt/it's/tunsel" %F)"},
      {"/opt/$HOME/`x`/\"q\"", R"("/opt/\\$HOME/\\`x\\`/\\"q\\"" %F)"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash" %F)"},
  };
  // Two escapes apply in turn inside quotes. A backslash first becomes two for the quoting rule,
  // then each of these is doubled for the string value, giving four; "$" becomes \$ and then \\$.
  // A percent sign is doubled even without quotes, since a single one starts a field code such as
  // %F.
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_value(c.program), c.exec) << c.program;
}

// First reads the default from list text, then checks the search through the folders: the order of
// the paths, and that an earlier file wins over a later one.
TEST(MimeDefaults, TheFirstListThatNamesTheTypeDecides) {
  const std::string list =
      "[Added Associations]\napplication/pdf=tunsel.desktop;\n"
      "[Default Applications]\n# a comment\ntext/plain=gedit.desktop\n"
      "application/pdf = other.desktop;tunsel.desktop;\n";
  // Of several ids the first is taken. The entry is found despite the spaces around "=" and the
  // comment and other type before it.
  EXPECT_EQ(default_application_in(list, "application/pdf"), "other.desktop");
  EXPECT_EQ(default_application_in(list, "image/png"), std::nullopt);
  EXPECT_EQ(default_application_in("[Added Associations]\napplication/pdf=tunsel.desktop;\n",
                                   "application/pdf"),
            std::nullopt)
      << "an added association is no default";

  const auto dir = testing::fresh_folder("mime_defaults_test");
  // All four search variables are set, so a list installed on the machine running the test cannot
  // supply an answer.
  testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
  testing::ScopedEnv config_dirs("XDG_CONFIG_DIRS", (dir / "xdg").string());
  testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  testing::ScopedEnv data_dirs("XDG_DATA_DIRS", (dir / "share").string());
  // The value is split at the colon and put in lower case, so "ubuntu:GNOME" gives
  // ubuntu-mimeapps.list and then gnome-mimeapps.list, both ahead of the plain name.
  testing::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  const auto paths = mimeapps_list_paths();
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths[0], dir / "config" / "ubuntu-mimeapps.list");
  EXPECT_EQ(paths[1], dir / "config" / "gnome-mimeapps.list");
  EXPECT_EQ(paths[2], dir / "config" / "mimeapps.list");
  EXPECT_EQ(paths.back(), dir / "share" / "applications" / "mimeapps.list");
  // No list exists yet. The system-wide file is written first and the user's second, so the answer
  // changes from none to tunsel.desktop and then to other.desktop.
  EXPECT_EQ(chosen_default_application("application/pdf"), std::nullopt);
  std::filesystem::create_directories(dir / "xdg");
  testing::write_text(dir / "xdg" / "mimeapps.list",
                      "[Default Applications]\napplication/pdf=tunsel.desktop\n");
  EXPECT_EQ(chosen_default_application("application/pdf"), "tunsel.desktop");
  std::filesystem::create_directories(dir / "config");
  testing::write_text(dir / "config" / "mimeapps.list",
                      "[Default Applications]\napplication/pdf=other.desktop\n");
  EXPECT_EQ(chosen_default_application("application/pdf"), "other.desktop");
}

// Follows one entry from installation to removal. The applications folder is not made beforehand,
// so installing has to create it, and the icon goes into the icon theme beside it under the name
// that Icon=tunsel refers to.
TEST(DesktopEntry, InstallsAnEntryAndIconAndRemovesThemUnlessTheUserChoseIt) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
  const auto folder = dir / "data" / "applications";
  testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
  testing::ScopedEnv config_dirs("XDG_CONFIG_DIRS", (dir / "xdg").string());
  testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  testing::ScopedEnv data_dirs("XDG_DATA_DIRS", (dir / "share").string());
  ASSERT_TRUE(install_desktop_entry(folder, "/opt/tunsel/bin/tunsel"));
  const std::string text = testing::read_text(folder / "tunsel.desktop");
  // The newlines at both ends pin a whole line, so an added suffix would fail. The translated
  // names are open at the end because only their presence is checked.
  for (const char* line :
       {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Tunsel\n",
        "\nGenericName=PDF document\n", "\nGenericName[pl]=", "\nGenericName[fr]=",
        "\nMimeType=application/pdf;\n", "\nExec=/opt/tunsel/bin/tunsel %F\n", "\nIcon=tunsel\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  const auto icon = dir / "data" / "icons" / "hicolor" / "scalable" / "apps" / "tunsel.svg";
  EXPECT_NE(testing::read_text(icon).find("<svg"), std::string::npos);
  struct stat info {};
  ::stat((folder / "tunsel.desktop").c_str(), &info);
  // The mask drops the file type bits and leaves the permissions: the owner may write, everyone
  // may read.
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // The only PDF handler is nobody's choice: a stand-in xdg-mime that would name it as the
  // default is never asked; the user's mimeapps.list choosing it refuses the removal.
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  testing::write_text(bin / "xdg-mime", "#!/bin/sh\necho tunsel.desktop\n");
  ::chmod((bin / "xdg-mime").c_str(), 0755);
  testing::ScopedEnv path("PATH", bin.string());
  std::filesystem::create_directories(dir / "config");
  // Rewrites the user's list with the given id before each removal, so the two calls below differ
  // only in the chosen application.
  const auto removal_when_chosen = [&](const std::string& id) {
    testing::write_text(dir / "config" / "mimeapps.list",
                        "[Default Applications]\napplication/pdf=" + id + ";\n");
    return remove_desktop_entry(folder);
  };
  auto refused = removal_when_chosen("tunsel.desktop");
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(*refused, RemovalOutcome::Refused);
  EXPECT_TRUE(std::filesystem::exists(folder / "tunsel.desktop"));
  auto removed = removal_when_chosen("other.desktop");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, RemovalOutcome::Removed);
  EXPECT_FALSE(std::filesystem::exists(folder / "tunsel.desktop"));
  EXPECT_FALSE(std::filesystem::exists(icon));
  EXPECT_TRUE(remove_desktop_entry(folder)) << "a missing entry is no fault";
}

TEST(DesktopEntry, ChoosingTheDefaultRunsXdgMimeAndReportsItsFailure) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
  const auto folder = dir / "applications";
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  // The stand-in records its arguments; the second one fails with its own message.
  testing::write_text(bin / "xdg-mime", "#!/bin/sh\necho \"$@\" > " + (dir / "args").string() +
                                            "\n[ -e " + (dir / "fail").string() +
                                            " ] && { echo 'no write access' >&2; exit 4; }\n"
                                            "exit 0\n");
  ::chmod((bin / "xdg-mime").c_str(), 0755);
  testing::ScopedEnv path("PATH", bin.string());
  ASSERT_TRUE(choose_default_pdf_application(folder, "/usr/bin/tunsel"));
  EXPECT_EQ(testing::read_text(dir / "args"), "default tunsel.desktop application/pdf\n");
  // Choosing the default also installs the entry, because xdg-mime is given only its file name.
  EXPECT_TRUE(std::filesystem::exists(folder / "tunsel.desktop"));
  // Only the presence of this file counts, so it can be empty.
  testing::write_text(dir / "fail", "");
  auto failed = choose_default_pdf_application(folder, "/usr/bin/tunsel");
  ASSERT_FALSE(failed);
  // The message is the tool's name and what it wrote to its error output, without the line break
  // and without the exit code 4.
  EXPECT_EQ(failed.error(), "xdg-mime: no write access");
  // PATH now names a folder that does not exist, so no xdg-mime can be started and the call has to
  // return an error.
  testing::ScopedEnv nothing("PATH", (dir / "none").string());
  EXPECT_FALSE(choose_default_pdf_application(folder, "/usr/bin/tunsel"));
}

TEST(LinuxPdfTexts, EveryTextInEveryLanguageSpeaksOfNoWindows) {
  // The languages come from the catalogue list, so a new one is covered at once. The texts are
  // listed by hand, and a new LinuxPdfText has to be added here.
  for (const Language language : i18n::kCatalogLanguages) {
    for (const LinuxPdfText text :
         {LinuxPdfText::Title, LinuxPdfText::Description, LinuxPdfText::Hint,
          LinuxPdfText::DefaultChosen, LinuxPdfText::Refused}) {
      const std::string_view shown = linux_pdf_text(text, language);
      EXPECT_FALSE(shown.empty());
      EXPECT_EQ(shown.find("Windows"), std::string_view::npos) << shown;
      if (language != Language::English) {
        EXPECT_NE(shown, linux_pdf_text(text, Language::English)) << "untranslated: " << shown;
      }
    }
  }
}

}  // namespace
}  // namespace tunsel::app
