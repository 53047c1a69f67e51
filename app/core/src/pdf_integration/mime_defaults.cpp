/*
 * Finds which application the desktop's mimeapps.list files name as the default for a MIME type.
 * The candidate paths are built from the XDG environment variables in order of precedence, then
 * each readable file is parsed in turn, and the first one with an answer wins. The result is the
 * desktop file id as written; whether that application is installed is not checked.
 */
#include "tunsel-app/pdf_integration/mime_defaults.h"

#include <cctype>

#include "platform/os/read_file.h"
#include "platform/os/user_folders.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;

// A mimeapps.list is a few kilobytes; a larger file is read no further than this.
constexpr std::size_t kMaxListBytes = 1 << 20;

// Returns a view into the caller's text, so it lives no longer than that text. The casts matter
// because std::isspace is undefined for negative char values.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Empty parts are dropped: "a; ;b;" gives "a" and "b".
std::vector<std::string> split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  while (!s.empty()) {
    const std::size_t at = s.find(separator);
    const std::string_view part = trimmed(s.substr(0, at));
    if (!part.empty()) parts.emplace_back(part);
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return parts;
}

std::string variable(const char* name) {
  auto value = os::environment_value(name);
  return value ? *value : std::string();
}

}  // namespace

std::vector<std::filesystem::path> mimeapps_list_paths() {
  const std::string home = variable("HOME");
  const auto folder_or = [&](const char* name, std::string_view under_home) {
    std::string value = variable(name);
    // Without HOME the folder stays empty and is skipped, instead of becoming a path at the root.
    if (value.empty() && !home.empty()) value = home + "/" + std::string(under_home);
    return value;
  };
  std::vector<std::string> desktops;
  for (std::string& d : split(variable("XDG_CURRENT_DESKTOP"), ':')) {
    for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    desktops.push_back(std::move(d));
  }
  std::vector<std::filesystem::path> paths;
  const auto add = [&](const std::string& folder) {
    if (folder.empty()) return;
    for (const std::string& d : desktops) {
      paths.push_back(std::filesystem::path(folder) / (d + "-mimeapps.list"));
    }
    paths.push_back(std::filesystem::path(folder) / "mimeapps.list");
  };
  add(folder_or("XDG_CONFIG_HOME", ".config"));
  std::string config_dirs = variable("XDG_CONFIG_DIRS");
  if (config_dirs.empty()) config_dirs = "/etc/xdg";
  for (const std::string& d : split(config_dirs, ':')) add(d);
  const std::string data_home = folder_or("XDG_DATA_HOME", ".local/share");
  // Tested before the suffix is added, since an empty folder would turn into "/applications".
  if (!data_home.empty()) add(data_home + "/applications");
  std::string data_dirs = variable("XDG_DATA_DIRS");
  if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
  for (const std::string& d : split(data_dirs, ':')) add(d + "/applications");
  return paths;
}

std::optional<std::string> default_application_in(std::string_view text, std::string_view mime) {
  bool in_defaults = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // Advances before any continue, so each pass consumes a line and the loop ends; trimming has
    // already removed a carriage return.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_defaults = line == "[Default Applications]";
      continue;
    }
    if (!in_defaults) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != mime) continue;
    const auto ids = split(line.substr(equals + 1), ';');
    // Only the first id counts; an entry with an empty list lets the search go on.
    if (!ids.empty()) return ids.front();
  }
  return std::nullopt;
}

std::optional<std::string> chosen_default_application(std::string_view mime) {
  for (const auto& path : mimeapps_list_paths()) {
    auto text = os::read_file_prefix(path, kMaxListBytes);
    // An unreadable or absent file is passed over, as few of the candidates need exist.
    if (!text) continue;
    if (auto id = default_application_in(*text, mime)) return id;
  }
  return std::nullopt;
}

}  // namespace tunsel::app
