#include "tunsel-cli/reports/manifest_file.h"

#include <cstddef>
#include <cstring>

#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"

namespace tunsel::cli {
namespace {

Json file_form(const PageManifest& page) {
  PageManifest copy = page;
  copy.dir.reset();
  return serialize_page_manifest(copy, SingleForm::Shortest);
}

// `text` with every line after the first indented by `level` levels.
void append_indented(std::string_view text, int level, std::string& out) {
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

std::expected<void, CliError> write_page_manifest(const PageManifest& page,
                                                  const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kManifestFileName;
  const std::string text = page_manifest_text(page);
  auto written = platform::os::write_file_atomically(
      path, std::span(reinterpret_cast<const std::byte*>(text.data()), text.size()));
  if (!written) {
    const int error_number = written.error().error_number;
    const std::string reason =
        error_number != 0 ? std::strerror(error_number) : written.error().message;
    return std::unexpected(CliError{"write-failed", path.string() + ": " + reason, std::nullopt});
  }
  return {};
}

void write_desktop_page_manifest(const PageManifest& page, std::string& out, int level) {
  PageManifest copy = page;
  copy.overprint = true;
  append_indented(platform::json::write_pretty(file_form(copy)), level, out);
}

}  // namespace tunsel::cli
