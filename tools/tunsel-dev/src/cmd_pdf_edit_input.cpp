#include "cmd_pdf_edit_input.h"

#include <filesystem>
#include <fstream>

#include "output.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"

namespace tunsel::dev {

std::expected<std::vector<std::uint8_t>, cli::CliError> read_edit_input(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return std::unexpected(cli_error("file-not-found", "file not found: " + path));
  }
  // Sized from the file first: a byte-by-byte read would grow the buffer by doubling and hold
  // up to twice a large input while it grows.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0) return std::unexpected(cli_error("read-failed", "cannot read " + path));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) {
    return std::unexpected(cli_error("read-failed", "cannot read " + path));
  }
  return bytes;
}

// OUT must be a new file: never the input, never one that exists.
std::optional<cli::CliError> check_output(const std::string& in, const std::string& out) {
  if (platform::os::names_same_file(in, out)) {
    return cli_error("same-file", "The output must be a new file, different from the input.");
  }
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(out, ec))) {
    return cli_error("output-exists", "The output file already exists. Choose a new path.");
  }
  return std::nullopt;
}

std::optional<cli::CliError> write_output(const std::string& out,
                                          const std::vector<std::uint8_t>& bytes) {
  platform::os::AtomicFileOptions options;
  options.existing = platform::os::ExistingTarget::Refuse;
  auto written = platform::os::write_file_atomically(
      out, std::as_bytes(std::span(bytes.data(), bytes.size())), options);
  if (written) return std::nullopt;
  if (written.error().kind == platform::os::FileErrorKind::AlreadyExists) {
    return cli_error("output-exists", "The output file already exists. Choose a new path.");
  }
  return cli_error("write-failed", written.error().message);
}

cli::CliError edit_error(const pdf::PdfEditError& error) {
  return cli_error(error.code, error.message);
}

}  // namespace tunsel::dev
