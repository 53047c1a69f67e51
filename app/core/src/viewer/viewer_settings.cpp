// The settings card's operations: each change applies at once and is saved at once; a failed
// save is shown in the card's footer and never undoes the change. The local MCP server
// follows its switch.
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {
namespace {

// A file beside the settings file.
std::filesystem::path beside_settings(const std::filesystem::path& settings, const char* name) {
  return settings.parent_path() / name;
}

}  // namespace

Language Viewer::effective_language() const { return i18n::resolve_language(settings.language); }

void Viewer::set_settings_folder(const Settings& record, std::optional<std::filesystem::path> path,
                                 std::optional<UiMessage> notice) {
  settings = record;
  settings_path = std::move(path);
  settings_notice = std::move(notice);
  reload_presets(imposition.presets, settings_path ? std::optional(settings_path->parent_path() /
                                                                   kPresetLibraryFileName)
                                                   : std::nullopt);
  apply_mcp_setting();
  services_.redraw();
}

void Viewer::save_settings_now() {
  if (!settings_path) return;
  if (auto saved = save_settings(*settings_path, settings); saved) {
    settings_notice.reset();
  } else {
    settings_notice =
        UiMessage::templ("Cannot save settings file {0}: {1}",
                         std::vector<std::string>{settings_path->string(), saved.error()});
  }
}

void Viewer::set_language_setting(Language language) {
  if (settings.language == language) return;
  settings.language = language;
  save_settings_now();
  services_.redraw();
}

void Viewer::set_unit_setting(LengthUnit unit) {
  if (settings.unit == unit) return;
  settings.unit = unit;
  save_settings_now();
  services_.redraw();
}

void Viewer::set_appearance_setting(Appearance appearance) {
  if (settings.appearance == appearance) return;
  settings.appearance = appearance;
  save_settings_now();
  services_.redraw();
}

void Viewer::toggle_page_boxes_setting() {
  settings.page_boxes = !settings.page_boxes;
  save_settings_now();
  services_.redraw();
}

void Viewer::toggle_mcp_setting() {
  settings.mcp_enabled = !settings.mcp_enabled;
  // The server follows the switch even when the save then fails.
  apply_mcp_setting();
  save_settings_now();
  services_.redraw();
}

void Viewer::apply_mcp_setting() {
  // Dropping the handle stops the server and waits for it.
  mcp_server.reset();
  mcp_error.reset();
  if (!settings.mcp_enabled) return;
  if (!settings_path) {
    mcp_error = UiMessage::key("MCP needs a settings folder to save its access token.");
    return;
  }
  // The server's default tools are the program's tool catalogue and dispatch.
  cli::mcp::McpServerOptions options;
  auto started = cli::mcp::start_mcp_server(
      settings.mcp_port, beside_settings(*settings_path, "mcp-token"), std::move(options));
  if (started) {
    mcp_server.emplace(std::move(*started));
  } else {
    mcp_error =
        UiMessage::templ("Cannot start MCP server: {0}", std::vector<std::string>{started.error()});
  }
}

void Viewer::retry_mcp_connection() {
  apply_mcp_setting();
  services_.redraw();
}

void Viewer::copy_mcp_connection() {
  if (mcp_server) services_.copy_to_clipboard(cli::mcp::mcp_connection_config(*mcp_server));
}

void Viewer::set_pdf_integration_notice(PdfIntegrationStatus status) {
  pdf_integration_notice = std::move(status);
  services_.redraw();
}

void Viewer::close_settings_card() {
  if (!settings_card_open) return;
  settings_card_open = false;
  services_.redraw();
}

}  // namespace tunsel::app
