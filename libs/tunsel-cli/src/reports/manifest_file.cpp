/*
 * Writes a page manifest as pretty-printed JSON, either into a folder on disk or into a larger
 * text being built. The disk path has two steps: staging writes the content to an atomic file, and
 * the caller must then commit it to put it in place. write_page_manifest runs both steps in one
 * call. Failures on this path come back as a CliError that names the manifest's path.
 */
#include "tunsel-cli/reports/manifest_file.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>

#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"

namespace tunsel::cli {
namespace {

// Works on a copy so that the caller's dir survives. With dir unset, serialize_page_manifest
// leaves that key out.
Json file_form(const PageManifest& page) {
  PageManifest copy = page;
  copy.dir.reset();
  return serialize_page_manifest(copy, SingleForm::Shortest);
}

// `text` with every line after the first indented by `level` levels.
void append_indented(std::string_view text, int level, std::string& out) {
  // Two spaces make a level, so level 2 indents by four. A negative level counts as 0, since
  // casting it to std::size_t would give a huge length.
  const std::string indent(static_cast<std::size_t>(level > 0 ? level : 0) * 2, ' ');
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
}

}  // namespace

std::string page_manifest_text(const PageManifest& page) {
  return platform::json::write_pretty(file_form(page)) + "\n";
}

namespace {

CliError manifest_write_failed(const std::filesystem::path& path,
                               const platform::os::FileError& error) {
  const std::string reason =
      error.error_number != 0 ? std::strerror(error.error_number) : error.message;
  return CliError{"write-failed", path.string() + ": " + reason, std::nullopt};
}

}  // namespace

std::expected<platform::os::AtomicFile, CliError> stage_page_manifest(
    const PageManifest& page, const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kManifestFileName;
  // Found before the page's plates take their names, which a folder in the manifest's
  // place would otherwise refuse only at the manifest's own rename.
  std::error_code status_error;
  // The overload with an error code does not throw; when the status cannot be read it returns
  // false, and create is tried anyway.
  if (std::filesystem::is_directory(path, status_error)) {
    return std::unexpected(manifest_write_failed(path, {.error_number = EISDIR}));
  }
  auto file = platform::os::AtomicFile::create(path);
  if (!file) return std::unexpected(manifest_write_failed(path, file.error()));
  if (auto written = file->write(page_manifest_text(page)); !written) {
    return std::unexpected(manifest_write_failed(path, written.error()));
  }
  return std::move(*file);
}

std::expected<void, CliError> write_page_manifest(const PageManifest& page,
                                                  const std::filesystem::path& folder) {
  auto file = stage_page_manifest(page, folder);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto committed = file->commit(); !committed) {
    return std::unexpected(manifest_write_failed(folder / kManifestFileName, committed.error()));
  }
  return {};
}

void write_desktop_page_manifest(const PageManifest& page, std::string& out, int level) {
  PageManifest copy = page;
  // Overprint is set to true in the copy whatever the page holds, and the caller's page stays
  // unchanged.
  copy.overprint = true;
  append_indented(platform::json::write_pretty(file_form(copy)), level, out);
}

}  // namespace tunsel::cli
