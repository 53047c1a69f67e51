#include "cmd_pdf_edit_input.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "output.h"

namespace tunsel::dev {

std::expected<std::vector<std::uint8_t>, cli::CliError> read_edit_input(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return std::unexpected(cli_error("file-not-found", "file not found: " + path));
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    return std::unexpected(cli_error("read-failed", "cannot read " + path));
  }
  return bytes;
}

cli::CliError edit_error(const pdf::PdfEditError& error) {
  return cli_error(error.code, error.message);
}

}  // namespace tunsel::dev
