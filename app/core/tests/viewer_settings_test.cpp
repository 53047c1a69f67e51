// The settings card's operations: what is saved and when, a failed save, and the local MCP
// server following its switch.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/viewer_fixture.h"

namespace tunsel::app {
namespace {

using testing::fresh_folder;
using testing::read_text;
using testing::ViewerFixture;

std::string notice(const Viewer& viewer) {
  return viewer.settings_notice ? localize_message(*viewer.settings_notice, Language::English) : "";
}

TEST(ViewerSettings, EachChangeIsSavedAtOnceAndAnUnchangedChoiceSavesNothing) {
  ViewerFixture f;
  const auto dir = fresh_folder("viewer_settings");
  const auto path = dir / "Tunsel" / "settings.json";
  f.viewer.set_settings_folder(Settings{}, path, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path));  // taking the settings over writes nothing

  const int redraws = f.services.redraws;
  f.viewer.set_language_setting(Language::System);
  f.viewer.set_unit_setting(LengthUnit::Millimetres);
  f.viewer.set_appearance_setting(Appearance::System);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(f.services.redraws, redraws);

  f.viewer.set_language_setting(Language::German);
  f.viewer.set_unit_setting(LengthUnit::Inches);
  f.viewer.set_appearance_setting(Appearance::Dark);
  f.viewer.toggle_page_boxes_setting();
  Settings expected;
  expected.language = Language::German;
  expected.unit = LengthUnit::Inches;
  expected.appearance = Appearance::Dark;
  expected.page_boxes = false;
  EXPECT_EQ(read_text(path), settings_file_text(expected));
  EXPECT_EQ(f.viewer.settings, expected);
  EXPECT_GT(f.services.redraws, redraws);
}

TEST(ViewerSettings, AFailedSaveKeepsTheValueAndTheNextSaveClearsTheNotice) {
  ViewerFixture f;
  const auto dir = fresh_folder("viewer_settings");
  // The settings folder's place is taken by a file.
  testing::write_text(dir / "blocked", "x");
  const auto path = dir / "blocked" / "settings.json";
  f.viewer.set_settings_folder(Settings{}, path, std::nullopt);
  f.viewer.set_unit_setting(LengthUnit::Points);
  EXPECT_EQ(f.viewer.settings.unit, LengthUnit::Points);
  EXPECT_TRUE(notice(f.viewer).starts_with("Cannot save settings file " + path.string() + ": "))
      << notice(f.viewer);

  f.viewer.settings_path = dir / "ok" / "settings.json";
  f.viewer.toggle_page_boxes_setting();
  EXPECT_EQ(notice(f.viewer), "");
  EXPECT_NE(read_text(dir / "ok" / "settings.json").find("\"unit\": \"pt\""), std::string::npos);

  // Without a settings file nothing is written and the notice stays as it was.
  f.viewer.settings_path.reset();
  f.viewer.settings_notice = UiMessage::text("kept");
  f.viewer.set_unit_setting(LengthUnit::Centimetres);
  EXPECT_EQ(notice(f.viewer), "kept");
  EXPECT_EQ(f.viewer.settings.unit, LengthUnit::Centimetres);
}

TEST(ViewerSettings, McpServerFollowsItsSwitch) {
  ViewerFixture f;
  Settings on;
  on.mcp_enabled = true;
  on.mcp_port = 0;  // the system chooses

  // No settings folder: no server, the reason, and the switch stays on.
  f.viewer.set_settings_folder(on, std::nullopt, std::nullopt);
  EXPECT_FALSE(f.viewer.mcp_server);
  ASSERT_TRUE(f.viewer.mcp_error);
  EXPECT_EQ(localize_message(*f.viewer.mcp_error, Language::English),
            "MCP needs a settings folder to save its access token.");
  EXPECT_TRUE(f.viewer.settings.mcp_enabled);

  const auto dir = fresh_folder("viewer_settings");
  const auto path = dir / "settings.json";
  f.viewer.set_settings_folder(on, path, std::nullopt);
  ASSERT_TRUE(f.viewer.mcp_server) << localize_message(*f.viewer.mcp_error, Language::English);
  EXPECT_FALSE(f.viewer.mcp_error);
  EXPECT_TRUE(std::filesystem::exists(dir / "mcp-token"));
  const std::string url = f.viewer.mcp_server->url();
  EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  f.viewer.copy_mcp_connection();
  EXPECT_NE(f.services.clipboard.find(url), std::string::npos);
  EXPECT_NE(f.services.clipboard.find(f.viewer.mcp_server->authorization()), std::string::npos);

  // Off: the server stops and the file says so; the server's port is free again.
  const std::uint16_t port = f.viewer.mcp_server->port();
  f.viewer.toggle_mcp_setting();
  EXPECT_FALSE(f.viewer.mcp_server);
  EXPECT_NE(read_text(path).find("\"mcp_enabled\": false"), std::string::npos);

  // A port another program holds: the reason, and the viewer works on; a retry starts it
  // once the port is free.
  auto other = cli::mcp::start_mcp_server(port, dir / "other-token", cli::mcp::McpServerOptions{});
  ASSERT_TRUE(other) << other.error();
  f.viewer.settings.mcp_port = port;
  f.viewer.toggle_mcp_setting();
  EXPECT_FALSE(f.viewer.mcp_server);
  ASSERT_TRUE(f.viewer.mcp_error);
  EXPECT_TRUE(localize_message(*f.viewer.mcp_error, Language::English)
                  .starts_with("Cannot start MCP server: "));
  other = std::unexpected(std::string("stopped"));
  f.viewer.retry_mcp_connection();
  ASSERT_TRUE(f.viewer.mcp_server);
  EXPECT_EQ(f.viewer.mcp_server->port(), port);
  EXPECT_FALSE(f.viewer.mcp_error);
}

}  // namespace
}  // namespace tunsel::app
