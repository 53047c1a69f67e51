/*
 * Decides by name alone which files in a page folder belong to an export, then deletes those the
 * new export did not write. A temporary is recognised by stripping its wrapping and testing the
 * inner name with the same rule as finished files.
 */
#include "export_folder.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "tunsel/limits.h"

namespace tunsel::separations {
namespace {

constexpr std::array<std::string_view, 6> kFixedNames = {
    "Cyan.tif", "Magenta.tif", "Yellow.tif", "Black.tif", "composite.tif", "manifest.json"};

bool is_spot_file_name(std::string_view name) {
  constexpr std::string_view kPrefix = "spot-";
  constexpr std::string_view kSuffix = ".tif";
  // Prefix and suffix cannot overlap, so a name passing both tests has at least nine characters
  // and the length below cannot wrap.
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view number =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (number.empty() || number.size() > 10 || number.front() == '0') return false;
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_export_file_name(std::string_view name) {
  return std::find(kFixedNames.begin(), kFixedNames.end(), name) != kFixedNames.end() ||
         is_spot_file_name(name);
}

bool is_export_temporary_name(std::string_view name) {
  constexpr std::size_t kSuffixLength = 1 + 12 + 4;  // ".", 12 hex digits, ".tmp"
  // At least one character must remain between the leading dot and the 17-character suffix, hence
  // 19 as the minimum.
  if (!name.starts_with('.') || !name.ends_with(".tmp") || name.size() < 1 + kSuffixLength + 1)
    return false;
  const std::string_view suffix = name.substr(name.size() - kSuffixLength);
  if (suffix.front() != '.') return false;
  const std::string_view digits = suffix.substr(1, 12);
  const bool hex = std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  // For ".Cyan.tif.0123456789ab.tmp", 26 characters, this takes 8 from position 1: "Cyan.tif".
  return hex && is_export_file_name(name.substr(1, name.size() - 1 - kSuffixLength));
}

void remove_stale_export_files(const std::filesystem::path& folder,
                               std::span<const std::string> written) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  std::size_t seen = 0;
  for (const std::filesystem::directory_entry& entry : entries) {
    // Entries of any name count towards the limit.
    if (++seen > limits::kMaxExportFolderEntries) break;
    const std::string name = entry.path().filename().string();
    // Temporaries go without a look at `written`.
    const bool stale = is_export_temporary_name(name) ||
                       (is_export_file_name(name) &&
                        std::find(written.begin(), written.end(), name) == written.end());
    if (!stale) continue;
    // The link itself is examined, not its target, so a link to a folder is removed as a link.
    // Real folders must be skipped, since the removal below would delete an empty one.
    const auto status = entry.symlink_status(error);
    if (error || std::filesystem::is_directory(status)) continue;
    std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace tunsel::separations
