// `tunsel-dev separations FILE [--page N | --first-page A --last-page B] --dpi D --out DIR
// [--packbits] [--bigtiff] [--cmyk-profile FILE]`: writes one TIFF per ink, "composite.tif"
// and "manifest.json" of each page into DIR/page-N and prints the "tunsel.render/1" report.
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-cli/reports/render_report.h"
#include "tunsel-cli/tools/render_separations.h"
#include "tunsel/separations.h"

namespace tunsel::dev {
namespace {

// Turns the command line into one separation job and prints its report. The shared page parser
// walks the arguments and calls the lambda for options of this command, which fills out_dir, range
// and what by reference. Those three are complete only after parsing has succeeded, so the tool
// options and the output settings are built from them afterwards. The job itself and the shape of
// the report belong to the cli functions called at the end.
int run(std::span<const std::string> argv) {
  std::string out_dir;
  PageRangeArgs range;
  SeparationTiffOptions what{.separations = true, .composite = true};
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           // The comma expression sets the flag and then returns false, meaning
                           // that the option used no following value. Returning true there would
                           // claim the next argument as consumed, as --out does with its folder.
                           if (option == "--packbits") return what.packbits = true, false;
                           if (option == "--bigtiff") return what.force_bigtiff = true, false;
                           if (option == "--out") {
                             // A null next means that --out was the last argument, so it must be
                             // tested before it is dereferenced.
                             if (next == nullptr)
                               return std::unexpected(invalid_option("--out needs a folder"));
                             out_dir = *next;
                             return true;
                           }
                           auto taken = take_range_option(option, next, range);
                           // An error or a taken option is passed straight on. Here false means
                           // that the option is not a range option, unlike the false returned for
                           // the flags above, so it must become an error and not be returned.
                           if (!taken || *taken) return taken;
                           return std::unexpected(invalid_option(
                               "unknown option: " + option, "run `tunsel-dev separations --help`"));
                         });
  if (!args) return fail_with(args.error());
  // The parser does not know that --out is required, so its absence shows up only as a folder name
  // that is still empty.
  if (out_dir.empty()) return fail_with(invalid_option("--out DIR is required"));
  // The two flags read from the command line are carried over; separations and composite are
  // always on for this command.
  const cli::SeparationOutputs outputs{.packbits = what.packbits,
                                       .separations = true,
                                       .composite = true,
                                       .force_bigtiff = what.force_bigtiff};
  auto report =
      cli::run_render_separations(args->file, out_dir, tool_options(argv, *args, range), outputs);
  if (!report) return fail_with(report.error());
  return print_json(cli::serialize_render_report(*report));
}

const CommandRegistration registration{Command{
    "separations", "write one TIFF per ink, a composite TIFF and a manifest of each page",
    "usage: tunsel-dev separations FILE [--page N | --first-page A --last-page B] --dpi D\n"
    "                              --out DIR [--packbits] [--bigtiff] [--cmyk-profile FILE]\n\n"
    "Writes DIR/page-N/ for each page (all pages by default) with Cyan.tif, Magenta.tif,\n"
    "Yellow.tif, Black.tif, spot-1.tif, ... (8-bit, 0 = no ink), composite.tif (CMYK) and\n"
    "manifest.json, each under a temporary name that takes its final name when complete.\n"
    "--packbits compresses the strips, --bigtiff writes BigTIFF at any size, --cmyk-profile\n"
    "converts RGB and Lab through that profile. Prints the \"tunsel.render/1\" report: each\n"
    "page's folder (\"dir\"), colorants with their files, coverage (mean, area; 0..1), totals,\n"
    "warnings and times (record; render with the TIFF writing).\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, no-pages, page-range,\n"
    "invalid-option (also for an output file that is the input), write-failed, render-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
