/*
 * Gathers what tools share when they write a file: the default output path, the creation and
 * commit of a temporary file, and the wording of failures as CliError. A caller creates the
 * temporary file for a target, fills it, and then commits it with persist_temp_file. Default names
 * are formed from the stem of the input and stay in its folder.
 */
#include "tunsel-cli/tools/output_rules.h"

#include <system_error>
#include <vector>

#include "platform/json/writer.h"
#include "platform/os/same_file.h"
#include "platform/text/utf8.h"

namespace tunsel::cli {
namespace {

// A path without a last component, such as scans/, is taken as a folder and the name is appended.
// Otherwise only the last component is exchanged, so the folder part is kept.
std::filesystem::path beside_input(const std::filesystem::path& input, const std::string& name) {
  std::filesystem::path out = input;
  if (input.has_filename()) {
    out.replace_filename(name);
  } else {
    out /= name;
  }
  return out;
}

// The file stem with bytes that are not valid UTF-8 replaced by U+FFFD.
std::string readable_stem(const std::filesystem::path& input, std::string_view fallback);

}  // namespace

CliError output_names_input_error() {
  return CliError{"invalid-option", "the output file must differ from the input file"};
}

std::expected<platform::os::AtomicFile, platform::os::FileError> create_temp_file(
    const std::filesystem::path& target, platform::os::ExistingTarget existing) {
  platform::os::AtomicFileOptions options;
  options.existing = existing;
  options.temporary_name = platform::os::TemporaryName::DotTmpSix;
  return platform::os::AtomicFile::create(target, std::move(options));
}

std::expected<void, platform::os::FileError> persist_temp_file(platform::os::AtomicFile& file) {
  return file.commit();
}

// An existing target gets a code of its own, so that callers can tell it from write-failed, which
// carries the path and the system's text.
CliError output_create_error(const std::string& path, const platform::os::FileError& error) {
  if (error.kind == platform::os::FileErrorKind::AlreadyExists) {
    return CliError{"output-exists", "The output file already exists. Choose a new path."};
  }
  return CliError{"write-failed",
                  path + ": failed to persist temporary file: " +
                      std::error_code(error.error_number, std::generic_category()).message()};
}

CliError tool_write_failed_error(const std::string& path, const CoreError& error) {
  return CliError{"write-failed", path + ": " + error.message()};
}

CliError tool_write_failed_io_error(const std::string& path, std::string_view system_text) {
  return CliError{"write-failed", path + ": " + std::string(system_text)};
}

CliError tool_write_failed_system_error(const std::string& path, int error_number) {
  return tool_write_failed_io_error(
      path, std::error_code(error_number, std::generic_category()).message());
}

namespace {

// Only the last extension goes: plan.v2.pdf gives plan.v2, while .pdf stays whole. The fallback
// stands in when the path has no last component or ends in a dot step.
std::string readable_stem(const std::filesystem::path& input, std::string_view fallback) {
  if (!input.has_filename()) return std::string(fallback);
  const std::string name = input.filename().string();
  if (name == "." || name == "..") return std::string(fallback);
  // The stem drops the last extension; a name that starts with its only dot is all stem.
  const std::size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return platform::text::valid_utf8(stem);
}

}  // namespace

// in/a.pdf gives in/a-fixed.pdf, and the folder in/ gives in/out-fixed.pdf.
std::filesystem::path default_fixed_output_path(const std::filesystem::path& input) {
  return beside_input(input, readable_stem(input, "out") + "-fixed.pdf");
}

// With the tag gray, in/a.pdf gives in/a-gray.pdf and in/ gives in/document-gray.pdf.
std::filesystem::path default_output_path(const std::filesystem::path& input,
                                          std::string_view tag) {
  return beside_input(input, readable_stem(input, "document") + "-" + std::string(tag) + ".pdf");
}

}  // namespace tunsel::cli
