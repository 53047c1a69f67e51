// `tunsel-dev separations FILE [--page N | --first-page A --last-page B] --dpi D --out DIR
// [--packbits] [--bigtiff] [--cmyk-profile FILE]`: writes one TIFF per ink, "composite.tif"
// and "manifest.json" of each page into DIR/page-N and prints the "tunsel.render/1" report.
#include <chrono>
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "page_range.h"
#include "platform/os/same_file.h"
#include "tunsel-cli/reports/manifest_file.h"
#include "tunsel-cli/reports/render_report.h"
#include "tunsel/tiff_out.h"

namespace tunsel::dev {
namespace {

int run(std::span<const std::string> argv) {
  std::string out_dir;
  PageRangeArgs range;
  SeparationTiffOptions what{.separations = true, .composite = true};
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           if (option == "--packbits") return what.packbits = true, false;
                           if (option == "--bigtiff") return what.force_bigtiff = true, false;
                           if (option == "--out") {
                             if (next == nullptr)
                               return std::unexpected(invalid_option("--out needs a folder"));
                             out_dir = *next;
                             return true;
                           }
                           auto taken = take_range_option(option, next, range);
                           if (!taken || *taken) return taken;
                           return std::unexpected(invalid_option(
                               "unknown option: " + option, "run `tunsel-dev separations --help`"));
                         });
  if (!args) return fail_with(args.error());
  if (out_dir.empty()) return fail_with(invalid_option("--out DIR is required"));
  auto pages = open_page_run(argv, *args, range);
  if (!pages) return fail_with(pages.error());
  const RenderOptions options = separation_render_options(args->dpi, true);

  cli::RenderReport report{cli::ReportHead::of(cli::kRenderSchema), args->file, out_dir, {}};
  for (std::size_t number = pages->span.first; number <= pages->span.last; ++number) {
    auto page = record_timed_page(pages->document, number, pages->record);
    if (!page) return fail_with(page.error());
    const std::filesystem::path folder =
        std::filesystem::path(out_dir) / ("page-" + std::to_string(number));
    if (output_names_input(page->page, folder, args->file) ||
        platform::os::names_same_file(args->file, folder / cli::kManifestFileName)) {
      return fail_with(cli_error("same-file", "an output file names the input: " + args->file));
    }
    const auto start = std::chrono::steady_clock::now();
    auto result = write_separation_tiffs(page->page, options, folder, what);
    if (!result) {
      const bool render_failed = std::holds_alternative<CoreError::Inner>(result.error().value);
      return fail_with(
          cli_error(render_failed ? "render-failed" : "write-failed", result.error().message()));
    }
    const cli::Timings timings{page->record_ms, milliseconds_since(start)};
    cli::PageManifest manifest = cli::separation_page_manifest(
        number, args->dpi, page->page, *result, options.simulate_overprint, timings);
    if (auto written = cli::write_page_manifest(manifest, folder); !written) {
      return fail_with(written.error());
    }
    manifest.dir = folder.string();
    report.pages.push_back(std::move(manifest));
  }
  return print_json(cli::serialize_render_report(report));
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
    "invalid-option, same-file, write-failed, render-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
