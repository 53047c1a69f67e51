// tunsel-dev sticker-pack REQUEST.json: the sticker manifest of the request's packing, every
// packed sheet taken as distinct (no files are made to compare), without print-and-cut files.
#include "cmd_impose_input.h"
#include "command.h"
#include "output.h"
#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/sticker/manifest.h"
#include "tunsel-pdf/impose/sticker/packing.h"
#include "tunsel-pdf/impose/sticker/request.h"
#include "tunsel-pdf/impose/sticker/sheet_names.h"

namespace tunsel::dev {
namespace {

// Packs a sticker request and prints the manifest without writing files. The request text is read,
// parsed and packed in turn, and each step ends the command with an error record if it fails. The
// packed sheets are then wrapped as distinct sheets and named, and the manifest is built from
// packing, sheets and names together.
constexpr std::string_view kUsage =
    "usage: tunsel-dev sticker-pack REQUEST.json\n"
    "\n"
    "Reads the sticker request, packs it and prints the manifest its export would write, each\n"
    "packed sheet distinct, or the error record.\n";

// Parsing and packing report failures as plain text; this splits that text into a code and a
// message for the error record.
int fail_with_imposition_error(std::string text) {
  const pdf::impose::ImpositionError error = pdf::impose::imposition_error_message(std::move(text));
  return fail_with(cli_error(error.code, error.message));
}

int run(std::span<const std::string> args) {
  if (args.size() != 1 || args[0].starts_with("--")) {
    return fail_with(invalid_option("expected exactly one REQUEST.json", std::string(kUsage)));
  }
  const auto text = read_whole_file(args[0]);
  if (!text) return fail_with(text.error());

  auto request = pdf::impose::parse_sticker_request(*text);
  if (!request) return fail_with_imposition_error(std::move(request.error()));
  auto packing = pdf::impose::pack_sticker_sheets(*request);
  if (!packing) return fail_with_imposition_error(std::move(packing.error()));

  std::vector<pdf::impose::DistinctSheet> sheets;
  // Each entry keeps the address of a sheet inside packing, so packing must stay alive and its
  // sheet list unchanged until the manifest is built.
  for (const pdf::impose::PackedSheet& sheet : packing->sheets) sheets.push_back({&sheet, 1});
  const std::vector<std::string> names =
      pdf::impose::sheet_output_names(pdf::impose::sheet_file_names(sheets), sheets);
  return print_json(pdf::impose::sticker_manifest(*packing, sheets, names));
}

const CommandRegistration registration{
    Command{"sticker-pack", "pack a sticker request and print its manifest", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
