/*
 * Turns the command-line and file input of the grommet commands into typed values, and their
 * errors into printed records with an exit status. Parsing functions return the error or an empty
 * optional to the caller and print nothing, while the two fail functions print and give the status
 * to return. No state is kept between calls.
 */
#include "cmd_grommet_input.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "output.h"
#include "platform/json/request_reader.h"
#include "tunsel-grommet/grommet_planning.h"

namespace tunsel::dev {

// Both numbers must fill their side of the first x completely. For "210x297" the first parse has
// to stop at index 3 and the second at the end of the text. "210x297mm", "x297" and "210x297x5"
// all give nothing, as does a capital X.
std::optional<grommet::SizeMm> parse_order_size(const std::string& text) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  grommet::SizeMm size;
  const char* end = text.data() + text.size();
  auto [w_end, w_ec] = std::from_chars(text.data(), text.data() + x, size.width);
  auto [h_end, h_ec] = std::from_chars(text.data() + x + 1, end, size.height);
  if (w_ec != std::errc() || h_ec != std::errc() || w_end != text.data() + x || h_end != end)
    return std::nullopt;
  return size;
}

std::expected<LoadedRequest, cli::CliError> load_grommet_request(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::unexpected(cli_error("file-not-readable", path + ": " + std::strerror(errno)));
  }
  std::ostringstream text;
  text << file.rdbuf();
  // Declared before document, so the text outlives the object that reads it.
  const std::string bytes = text.str();
  const platform::json::RequestDocument document(bytes);
  auto request = document.read(grommet::grommet_request_from_value);
  if (!request) {
    return std::unexpected(cli_error("invalid-request", "request: " + request.error().message));
  }
  // The flags are taken from the raw JSON root, not from the parsed request, and the root is
  // dereferenced only after a successful read.
  return LoadedRequest{std::move(*request), grommet::given_flags(*document.root())};
}

grommet::Strict<grommet::Inspection> inspect_file(const std::string& path,
                                                  const std::optional<grommet::SizeMm>& order) {
  auto source = grommet::FileSource::open(path);
  if (!source) return std::unexpected(source.error());
  std::vector<grommet::SizeMm> orders;
  if (order) orders.push_back(*order);
  return grommet::inspect_grommet_document(std::move(*source), orders);
}

int fail_strict(const grommet::StrictError& error) { return fail_with_record(error.to_json()); }

int fail_grommet(const grommet::GrommetError& error) {
  return fail_with(cli_error(error.code, error.message));
}

}  // namespace tunsel::dev
