#include "tunsel-app/pdf_integration/desktop_entry.h"

#include <array>

#include "platform/os/atomic_file.h"
#include "platform/os/run_program.h"
#include "platform/os/user_folders.h"
#include "tunsel-app/settings.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;

constexpr std::string_view kEntryName = "tunsel.desktop";
constexpr std::array<Language, 7> kLanguages{
    Language::English, Language::Polish, Language::Ukrainian, Language::German,
    Language::Czech,   Language::Slovak, Language::French};

// The escapes of a string value: backslash, line breaks and tabs.
std::string escape_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// "Key=English" then "Key[xx]=…" for each language whose text differs.
void append_localized(std::string& out, std::string_view key, std::string_view english) {
  out += std::string(key) + "=" + escape_value(english) + "\n";
  for (Language language : kLanguages) {
    if (language == Language::English) continue;
    const std::string_view text = lookup_translation(language, english);
    out += std::string(key) + "[" + std::string(language_code(language)) +
           "]=" + escape_value(text) + "\n";
  }
}

void refresh_cache(const std::filesystem::path& folder) {
  // Optional: without it the file managers rescan the folder themselves.
  (void)os::run_program({"update-desktop-database", folder.string()});
}

}  // namespace

std::optional<std::filesystem::path> user_applications_folder() {
  auto data = os::environment_value("XDG_DATA_HOME");
  if (data && !data->empty()) return std::filesystem::path(*data) / "applications";
  auto home = os::environment_value("HOME");
  if (home && !home->empty()) return std::filesystem::path(*home) / ".local/share/applications";
  return std::nullopt;
}

std::string desktop_exec_value(const std::filesystem::path& program) {
  // Inside double quotes the Exec rules escape ", `, $ and \ with a backslash; % is doubled
  // because it starts a field code. The result is then a string value, whose own escapes
  // double every backslash again.
  std::string quoted = "\"";
  for (char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += "\"";
  return escape_value(quoted) + " %F";
}

std::string desktop_entry_text(const std::filesystem::path& program) {
  std::string out = "[Desktop Entry]\nType=Application\nName=Tunsel\n";
  append_localized(out, "GenericName", "PDF document");
  append_localized(out, "Comment", "Print preview and preflight for PDF files.");
  out += "MimeType=application/pdf;\n";
  out += "Exec=" + desktop_exec_value(program) + "\n";
  out += "Terminal=false\nCategories=Graphics;Viewer;\n";
  return out;
}

std::expected<void, std::string> install_desktop_entry(const std::filesystem::path& folder,
                                                       const std::filesystem::path& program) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("cannot create " + folder.string() + ": " + error.message());
  const std::string text = desktop_entry_text(program);
  os::AtomicFileOptions options;
  options.mode = 0644;
  auto written =
      os::write_file_atomically(folder / kEntryName, std::as_bytes(std::span(text)), options);
  if (!written) return std::unexpected(written.error().message);
  refresh_cache(folder);
  return {};
}

std::expected<RemovalOutcome, std::string> remove_desktop_entry(
    const std::filesystem::path& folder) {
  auto query = os::run_program({"xdg-mime", "query", "default", "application/pdf"});
  if (query && query->exit_status == 0) {
    std::string answer = query->output;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
    if (answer == kEntryName) return RemovalOutcome::Refused;
  }
  std::error_code error;
  std::filesystem::remove(folder / kEntryName, error);
  if (error)
    return std::unexpected("cannot remove " + (folder / kEntryName).string() + ": " +
                           error.message());
  refresh_cache(folder);
  return RemovalOutcome::Removed;
}

}  // namespace tunsel::app
