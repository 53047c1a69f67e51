// tunsel-dev stickers REQUEST.json SOURCE... --out-dir DIR [flags]: the sticker job run on a
// request file with the sources numbered from 0 in the order given, its files written below
// DIR (nothing with --dry-run), and the stickers report printed.
#include "cmd_impose_input.h"
#include "command.h"
#include "output.h"
#include "tunsel-cli/reports/stickers_report.h"
#include "tunsel-cli/tools/impose_stickers.h"

namespace tunsel::dev {
namespace {

// Runs a whole sticker job from the command line. One loop sorts the arguments into flags, the
// output folder and positional paths, in whatever order they are mixed. The first positional path
// is read as the request text and the rest are passed on as sources; the job then returns the
// report to print.
constexpr std::string_view kUsage =
    "usage: tunsel-dev stickers REQUEST.json SOURCE... --out-dir DIR [--print-and-cut]\n"
    "                           [--no-document-settings] [--convert-images] [--dry-run]\n"
    "\n"
    "Runs the sticker job of the request on the sources (sourceFileIndex 0 is the first), writes\n"
    "print/, cut/ (print-cut/) and manifest.json below DIR, and prints the stickers report.\n";

int run(std::span<const std::string> args) {
  std::vector<std::string> positional;
  // Stays unset when --out-dir is not given and is passed on that way, so the job, not this loop,
  // decides whether a folder is needed.
  std::optional<std::string> out_dir;
  cli::StickerToolOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--out-dir") {
      if (i + 1 == args.size()) return fail_with(invalid_option("--out-dir needs a folder"));
      out_dir = args[++i];
    } else if (a == "--print-and-cut") {
      options.print_and_cut = true;
    } else if (a == "--no-document-settings") {
      options.no_document_settings = true;
    } else if (a == "--convert-images") {
      options.convert_images = true;
    } else if (a == "--dry-run") {
      options.dry_run = true;
    } else if (a.starts_with("--")) {
      return fail_with(invalid_option("unknown option " + a, std::string(kUsage)));
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty()) {
    return fail_with(invalid_option("expected REQUEST.json and the sources", std::string(kUsage)));
  }
  auto text = read_whole_file(positional.front());
  if (!text) return fail_with(text.error());
  options.request = std::move(*text);
  // The check for an empty list above makes begin() + 1 valid; with the request alone the span is
  // empty. For "r.json a.pdf b.pdf" source 0 is a.pdf and source 1 is b.pdf. The span views
  // positional, which must not change during the job.
  const std::span<const std::string> sources(positional.begin() + 1, positional.end());
  auto report = cli::run_impose_stickers(sources, out_dir, options);
  if (!report) return fail_with(report.error());
  return print_json(cli::serialize_stickers_report(*report));
}

const CommandRegistration registration{
    Command{"stickers", "run a sticker request and write its print and cut files", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
