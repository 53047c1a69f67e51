// tunsel-dev sticker-request REQUEST.json: the sticker request as read, defaults filled in.
#include "cmd_impose_input.h"
#include "command.h"
#include "output.h"
#include "tunsel-cli/reports/impose_sticker_request.h"
#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::dev {
namespace {

// Shows how the reader understands a sticker request: the text is parsed into a request and
// serialized straight back, with no packing in between. A file that cannot be read and a request
// that cannot be parsed end the command with separate error records.
constexpr std::string_view kUsage =
    "usage: tunsel-dev sticker-request REQUEST.json\n"
    "\n"
    "Reads the sticker request and prints it with every default filled in, or the reader's\n"
    "error record.\n";

int run(std::span<const std::string> args) {
  // A lone argument starting with "--" is refused here, so a mistyped option is not looked up as a
  // file.
  if (args.size() != 1 || args[0].starts_with("--")) {
    return fail_with(invalid_option("expected exactly one REQUEST.json", std::string(kUsage)));
  }
  auto text = read_whole_file(args[0]);
  if (!text) return fail_with(text.error());

  auto request = pdf::impose::parse_sticker_request(*text);
  if (!request) {
    // The reader's error is one text, which is split here into the code and message the record
    // needs.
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
