/*
 * Guards both ends of a PDF-writing command. A single opener serves the reader and the check, so
 * both refuse the same paths with the same codes. Output goes into an atomic file that gets its
 * name only at commit. Failures from below are turned into the CLI's error record on the way out.
 */
#include "cmd_pdf_edit_input.h"

#include <filesystem>
#include <fstream>

#include "output.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"

namespace tunsel::dev {

namespace {

// IN opened at its end, or its error.
std::expected<std::ifstream, cli::CliError> open_edit_input(const std::string& path) {
  std::error_code ec;
  // With an error code passed in, a path that cannot be examined counts as not found instead of
  // throwing. Directories are refused here too.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return std::unexpected(cli_error("file-not-found", "file not found: " + path));
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::unexpected(cli_error("read-failed", "cannot read " + path));
  return in;
}

namespace os = platform::os;

// AlreadyExists gives the same code and text as check_output, so callers see one error whether OUT
// was found early or only while writing.
cli::CliError file_error(const os::FileError& error) {
  if (error.kind == os::FileErrorKind::AlreadyExists) {
    return cli_error("output-exists", "The output file already exists. Choose a new path.");
  }
  return cli_error("write-failed", error.message);
}

}  // namespace

std::optional<cli::CliError> check_edit_input(const std::string& path) {
  auto in = open_edit_input(path);
  if (!in) return in.error();
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, cli::CliError> read_edit_input(const std::string& path) {
  auto in = open_edit_input(path);
  if (!in) return std::unexpected(in.error());
  // Sized from the file first: a byte-by-byte read would grow the buffer by doubling and hold
  // up to twice a large input while it grows.
  const std::streamoff size = static_cast<std::streamoff>(in->tellg());
  // tellg gives -1 on failure, which must not reach the unsigned cast below, where it would become
  // a huge size.
  if (size < 0) return std::unexpected(cli_error("read-failed", "cannot read " + path));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in->seekg(0);
  in->read(reinterpret_cast<char*>(bytes.data()), size);
  // A short read, for example when the file shrank after it was opened, is an error, so no buffer
  // with a zero-filled tail is returned.
  if (in->gcount() != size) {
    return std::unexpected(cli_error("read-failed", "cannot read " + path));
  }
  return bytes;
}

// OUT must be a new file: never the input, never one that exists.
std::optional<cli::CliError> check_output(const std::string& in, const std::string& out) {
  if (platform::os::paths_refer_to_same_file(in, out)) {
    return cli_error("same-file", "The output must be a new file, different from the input.");
  }
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is missing still counts as
  // existing.
  if (std::filesystem::exists(std::filesystem::symlink_status(out, ec))) {
    return cli_error("output-exists", "The output file already exists. Choose a new path.");
  }
  return std::nullopt;
}

std::optional<cli::CliError> write_output_with(const std::string& out, const OutputWriter& write) {
  os::AtomicFileOptions options;
  // Refuse holds for the write itself, because a file may appear after check_output has looked.
  options.existing = os::ExistingTarget::Refuse;
  auto file = os::AtomicFile::create(out, options);
  if (!file) return file_error(file.error());
  if (auto bad = write(*file)) return bad;  // the temporary goes with `file`
  if (auto committed = file->commit(); !committed) return file_error(committed.error());
  return std::nullopt;
}

std::optional<cli::CliError> write_output(const std::string& out,
                                          const std::vector<std::uint8_t>& bytes) {
  // The lambda captures `bytes` by reference, which is enough because write_output_with calls it
  // before returning.
  return write_output_with(out, [&](os::AtomicFile& file) -> std::optional<cli::CliError> {
    auto written = file.write(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!written) return file_error(written.error());
    return std::nullopt;
  });
}

cli::CliError edit_error(const pdf::PdfEditError& error) {
  return cli_error(error.code, error.message);
}

}  // namespace tunsel::dev
