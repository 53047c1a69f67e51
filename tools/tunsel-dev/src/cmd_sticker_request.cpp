// tunsel-dev sticker-request REQUEST.json: the sticker request as read, defaults filled in.
#include <fstream>
#include <sstream>

#include "command.h"
#include "output.h"
#include "tunsel-cli/reports/impose_sticker_request.h"
#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::dev {
namespace {

constexpr std::string_view kUsage =
    "usage: tunsel-dev sticker-request REQUEST.json\n"
    "\n"
    "Reads the sticker request and prints it with every default filled in, or the reader's\n"
    "error record.\n";

int run(std::span<const std::string> args) {
  if (args.size() != 1 || args[0].starts_with("--")) {
    return fail_with(invalid_option("expected exactly one REQUEST.json", std::string(kUsage)));
  }
  const std::string& path = args[0];
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail_with(cli_error("file-not-found", path + ": cannot open the file"));
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return fail_with(cli_error("read-failed", path + ": cannot read the file"));

  auto request = pdf::impose::parse_sticker_request(text.str());
  if (!request) {
    const pdf::impose::ImpositionError error =
        pdf::impose::imposition_error_message(std::move(request.error()));
    return fail_with(cli_error(error.code, error.message));
  }
  return print_json(cli::serialize_sticker_request(*request));
}

const CommandRegistration registration{Command{
    "sticker-request", "read a sticker request and print it with its defaults", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
