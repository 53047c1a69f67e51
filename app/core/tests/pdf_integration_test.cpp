#include "tunsel-app/pdf_integration/pdf_integration.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "tunsel-app/pdf_integration/desktop_entry.h"
#include "tunsel-app/pdf_integration/json_registry_store.h"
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

std::string value_of(JsonRegistryStore& store, std::string_view key, std::string_view name) {
  auto value = store.read_string(key, name);
  return value ? *value : "(" + value.error().message + ")";
}

TEST(PdfIntegration, RegistersTheSeventeenRowsWithEveryKeyAboveThem) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
  JsonRegistryStore store = open_store(dir / "registry.json");
  ASSERT_TRUE(register_pdf_integration(store, Language::English, kProgram));
  const auto rows = pdf_registry_rows(Language::English, kProgram);
  ASSERT_EQ(rows.size(), 17u);
  for (const RegistryRow& row : rows) EXPECT_EQ(value_of(store, row.key, row.name), row.data);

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
  EXPECT_EQ(store.tree().size(), 19u);

  // Registering again leaves the same entries.
  ASSERT_TRUE(store.save());
  const Json once = open_store(dir / "registry.json").tree();
  ASSERT_TRUE(register_pdf_integration(store, Language::English, kProgram));
  EXPECT_EQ(store.tree(), once);
}

TEST(PdfIntegration, PolishRowsCarryThePolishTexts) {
  if (lookup_translation(Language::Polish, "Open with Tunsel") == "Open with Tunsel") {
    GTEST_SKIP() << "built without the Polish catalogue";
  }
  const auto rows = pdf_registry_rows(Language::Polish, kProgram);
  EXPECT_EQ(rows[0].data, "Dokument PDF");
  EXPECT_EQ(rows[13].data, "Otwórz w Tunsel");
}

TEST(PdfIntegration, RemovalKeepsTheProgramKeyAndRespectsTheUsersChoice) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
  JsonRegistryStore store = open_store(dir / "registry.json");
  ASSERT_TRUE(register_pdf_integration(store, Language::English, kProgram));

  ASSERT_TRUE(store.set_string(kUserChoiceKey, "ProgId", "tunsel.pdf"));
  const Json before = store.tree();
  auto refused = unregister_pdf_integration(store);
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(*refused, RemovalOutcome::Refused);
  EXPECT_EQ(store.tree(), before) << "a refused removal removes nothing";
  EXPECT_TRUE(removal_status(refused).problem);

  ASSERT_TRUE(store.set_string(kUserChoiceKey, "ProgId", "Other.PDF.Viewer"));
  auto removed = unregister_pdf_integration(store);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, RemovalOutcome::Removed);
  EXPECT_TRUE(store.tree().contains("Software\\Tunsel"));
  for (const auto& [key, values] : store.tree().items()) {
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

TEST(PdfIntegration, AUserChoiceThatIsNoTextFailsTheRemoval) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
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

TEST(DesktopEntry, ExecQuotesAndEscapesTheProgramPath) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/usr/bin/tunsel", R"("/usr/bin/tunsel" %F)"},
      {"/opt/my apps/tunsel", R"("/opt/my apps/tunsel" %F)"},
      {"/opt/100%/tunsel", R"("/opt/100%%/tunsel" %F)"},
      {"/opt/$HOME/`x`/\"q\"", R"("/opt/\\$HOME/\\`x\\`/\\"q\\"" %F)"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash" %F)"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_value(c.program), c.exec) << c.program;
}

TEST(DesktopEntry, InstallsAnEntryForPdfAndRemovesItUnlessItIsTheDefault) {
  const auto dir = testing::fresh_folder("pdf_integration_test");
  const auto folder = dir / "applications";
  ASSERT_TRUE(install_desktop_entry(folder, "/opt/tunsel/bin/tunsel"));
  const std::string text = testing::read_text(folder / "tunsel.desktop");
  for (const char* line :
       {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Tunsel\n",
        "\nGenericName=PDF document\n", "\nGenericName[pl]=", "\nGenericName[fr]=",
        "\nMimeType=application/pdf;\n", "\nExec=\"/opt/tunsel/bin/tunsel\" %F\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  struct stat info {};
  ::stat((folder / "tunsel.desktop").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // A stand-in xdg-mime that names the entry as the default refuses the removal.
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  testing::write_text(bin / "xdg-mime", "#!/bin/sh\necho tunsel.desktop\n");
  ::chmod((bin / "xdg-mime").c_str(), 0755);
  {
    testing::ScopedEnv path("PATH", bin.string());
    auto refused = remove_desktop_entry(folder);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(*refused, RemovalOutcome::Refused);
    EXPECT_TRUE(std::filesystem::exists(folder / "tunsel.desktop"));
  }
  testing::write_text(bin / "xdg-mime", "#!/bin/sh\necho other.desktop\n");
  testing::ScopedEnv path("PATH", bin.string());
  auto removed = remove_desktop_entry(folder);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, RemovalOutcome::Removed);
  EXPECT_FALSE(std::filesystem::exists(folder / "tunsel.desktop"));
  EXPECT_TRUE(remove_desktop_entry(folder)) << "a missing entry is no fault";
}

}  // namespace
}  // namespace tunsel::app
