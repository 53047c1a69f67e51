// `tunsel-dev separations FILE --page N --dpi D --out DIR [--packbits] [--bigtiff]
// [--cmyk-profile FILE]`: writes one TIFF per ink and "composite.tif" of one page into
// DIR/page-N and prints the page's ink coverage.
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel/record_warning.h"
#include "tunsel/tiff_out.h"

namespace tunsel::dev {
namespace {

platform::json::Json coverage_json(const SeparationPageResult& result) {
  platform::json::Json inks = platform::json::Json::array();
  for (const CoverageJson& c : result.coverage) {
    platform::json::Json entry = platform::json::Json::object();
    entry["name"] = c.name;
    entry["mean"] = c.mean;
    entry["area"] = c.area;
    inks.push_back(std::move(entry));
  }
  return inks;
}

platform::json::Json report(const PageCommandArgs& args, const RecordedPage& page,
                            const std::filesystem::path& folder,
                            const SeparationPageResult& result) {
  platform::json::Json files = platform::json::Json::array();
  for (const SeparationFile& file : result.files) {
    platform::json::Json entry = platform::json::Json::object();
    entry["name"] = file.name;
    entry["kind"] = file.spot != 0 ? "spot" : "process";
    entry["file"] = file.file_name;
    files.push_back(std::move(entry));
  }
  platform::json::Json out = platform::json::Json::object();
  out["page"] = args.page;
  out["dpi"] = args.dpi;
  out["folder"] = folder.string();
  out["width_px"] = result.width;
  out["height_px"] = result.height;
  out["files"] = std::move(files);
  out["composite"] = result.composite_path
                         ? platform::json::Json(result.composite_path->filename().string())
                         : platform::json::Json(nullptr);
  out["coverage"] = coverage_json(result);
  out["max_total_ink"] = result.max_total_ink;
  out["total_ink_limit"] = result.total_ink_limit;
  out["area_over_limit"] = result.area_over_limit;
  out["warnings"] = warnings_json(page.warnings, result.render_warnings);
  out["warning_messages"] = warning_messages_json(page.warnings, result.render_warnings);
  return out;
}

int run(std::span<const std::string> argv) {
  std::string out_dir;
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
                           return std::unexpected(invalid_option(
                               "unknown option: " + option, "run `tunsel-dev separations --help`"));
                         });
  if (!args) return fail_with(args.error());
  if (out_dir.empty()) return fail_with(invalid_option("--out DIR is required"));

  auto profile = load_profile_option(args->cmyk_profile);
  if (!profile) return fail_with(profile.error());
  auto page = load_recorded_page(args->file, args->page, *profile);
  if (!page) return fail_with(page.error());

  RenderOptions options;
  options.dpi = args->dpi;
  options.tile_size = 256;
  options.antialias = true;
  options.aliasing_threshold = 1;
  options.simulate_overprint = true;
  const std::filesystem::path folder =
      std::filesystem::path(out_dir) / ("page-" + std::to_string(args->page));
  if (output_names_input(*page, folder, args->file)) {
    return fail_with(cli_error("same-file", "an output file names the input: " + args->file));
  }
  auto result = write_separation_tiffs(*page, options, folder, what);
  if (!result) {
    const bool render_failed = std::holds_alternative<CoreError::Inner>(result.error().value);
    return fail_with(
        cli_error(render_failed ? "render-failed" : "write-failed", result.error().message()));
  }
  return print_json(report(*args, *page, folder, *result));
}

const CommandRegistration registration{Command{
    "separations", "write one TIFF per ink and a composite TIFF of a page",
    "usage: tunsel-dev separations FILE --page N --dpi D --out DIR [--packbits] [--bigtiff]\n"
    "                              [--cmyk-profile FILE]\n\n"
    "Writes DIR/page-N/ with Cyan.tif, Magenta.tif, Yellow.tif, Black.tif, spot-1.tif, ...\n"
    "(8-bit, 0 = no ink) and composite.tif (CMYK), each under a temporary name that takes\n"
    "its final name when the page is complete. --packbits compresses the strips, --bigtiff\n"
    "writes BigTIFF at any size, --cmyk-profile converts RGB and Lab through that profile.\n"
    "Prints the files, the coverage of every ink (name, mean, area; 0..1), the totals and\n"
    "the warnings of the recording and the render (codes, then each with its message).\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, page-range, invalid-option,\n"
    "same-file, write-failed, render-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
