/*
 * Opens the path in binary mode, so newline translation cannot alter the bytes, and copies the
 * whole stream into a string; open and read failures become separate error records.
 */
#include "cmd_impose_input.h"

#include <fstream>
#include <sstream>

#include "output.h"

namespace tunsel::dev {

std::expected<std::string, cli::CliError> read_whole_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected(cli_error("file-not-found", path + ": cannot open the file"));
  std::ostringstream text;
  // An empty file makes this insertion set failbit on text, not badbit on file, so the result is
  // an empty string and no error.
  text << file.rdbuf();
  if (file.bad()) return std::unexpected(cli_error("read-failed", path + ": cannot read the file"));
  return text.str();
}

}  // namespace tunsel::dev
