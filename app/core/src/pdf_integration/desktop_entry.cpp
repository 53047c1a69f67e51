#include "tunsel-app/pdf_integration/desktop_entry.h"

#include <array>

#include "platform/os/atomic_file.h"
#include "platform/os/run_program.h"
#include "platform/os/user_folders.h"
#include "tunsel-app/pdf_integration/mime_defaults.h"
#include "tunsel-app/settings.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;

constexpr std::string_view kEntryName = "tunsel.desktop";
constexpr std::string_view kPdf = "application/pdf";

// The program's symbol on a square, for the hicolor theme's scalable size.
constexpr std::string_view kIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
    "viewBox=\"45 55 260 260\">\n"
    "  <g fill=\"#171717\">\n"
    "    <path d=\"M110 70 H290 Q300 70 297 80 L270 170 Q267 180 257 180 H77 Q67 180 70 170 "
    "L97 80 Q100 70 110 70 Z\"/>\n"
    "    <path d=\"M90 190 H270 Q280 190 277 200 L250 290 Q247 300 237 300 H57 Q50 300 52 292 "
    "L77 200 Q80 190 90 190 Z\"/>\n"
    "  </g>\n"
    "</svg>\n";

// Beside the applications folder: <data>/icons/hicolor/scalable/apps/tunsel.svg.
std::filesystem::path icon_path(const std::filesystem::path& applications) {
  return applications.parent_path() / "icons" / "hicolor" / "scalable" / "apps" / "tunsel.svg";
}

// The characters after which an Exec argument must be quoted.
bool needs_quotes(std::string_view argument) {
  return argument.empty() ||
         argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

std::string trimmed_output(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}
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
  // A path without reserved characters stands bare (xdg-mime passes over an entry whose
  // program is quoted needlessly). Inside double quotes the Exec rules escape ", `, $ and \
  // with a backslash; % is doubled anywhere because it starts a field code. The result is
  // then a string value, whose own escapes double every backslash again.
  const std::string path = program.string();
  const bool quoted = needs_quotes(path);
  std::string exec = quoted ? "\"" : "";
  for (char c : path) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
    if (c == '%') exec += '%';
    exec += c;
  }
  if (quoted) exec += "\"";
  return escape_value(exec) + " %F";
}

std::string desktop_entry_text(const std::filesystem::path& program) {
  std::string out = "[Desktop Entry]\nType=Application\nName=Tunsel\n";
  append_localized(out, "GenericName", "PDF document");
  append_localized(out, "Comment", "Print preview and preflight for PDF files.");
  out += "MimeType=application/pdf;\n";
  out += "Exec=" + desktop_exec_value(program) + "\n";
  out += "Icon=tunsel\n";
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
  const std::filesystem::path icon = icon_path(folder);
  std::filesystem::create_directories(icon.parent_path(), error);
  if (error) {
    return std::unexpected("cannot create " + icon.parent_path().string() + ": " + error.message());
  }
  auto drawn = os::write_file_atomically(icon, std::as_bytes(std::span(kIconSvg)), options);
  if (!drawn) return std::unexpected(drawn.error().message);
  auto written =
      os::write_file_atomically(folder / kEntryName, std::as_bytes(std::span(text)), options);
  if (!written) return std::unexpected(written.error().message);
  refresh_cache(folder);
  return {};
}

std::expected<void, std::string> choose_default_pdf_application(
    const std::filesystem::path& folder, const std::filesystem::path& program) {
  if (auto installed = install_desktop_entry(folder, program); !installed) return installed;
  auto run =
      os::run_program({"xdg-mime", "default", std::string(kEntryName), std::string(kPdf)}, true);
  if (!run) return std::unexpected(run.error().message);
  if (run->exit_status != 0) {
    std::string message = trimmed_output(std::move(run->output));
    if (message.empty()) message = "exit status " + std::to_string(run->exit_status);
    return std::unexpected("xdg-mime: " + message);
  }
  return {};
}

std::expected<RemovalOutcome, std::string> remove_desktop_entry(
    const std::filesystem::path& folder) {
  // Only the user's own choice refuses: a sole handler that nobody chose is no default.
  if (chosen_default_application(kPdf) == kEntryName) return RemovalOutcome::Refused;
  std::error_code error;
  for (const auto& file : {folder / kEntryName, icon_path(folder)}) {
    std::filesystem::remove(file, error);
    if (error) return std::unexpected("cannot remove " + file.string() + ": " + error.message());
  }
  refresh_cache(folder);
  return RemovalOutcome::Removed;
}

}  // namespace tunsel::app
