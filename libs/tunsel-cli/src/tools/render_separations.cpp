#include "tunsel-cli/tools/render_separations.h"

#include <chrono>
#include <filesystem>

#include "tunsel-cli/reports/manifest_file.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel/separations.h"

namespace tunsel::cli {

std::expected<RenderReport, CliError> run_render_separations(const std::string& path,
                                                             const std::string& out_dir,
                                                             const CommonOptions& options,
                                                             const SeparationOutputs& outputs) {
  if (!outputs.separations && !outputs.composite) {
    return std::unexpected(
        CliError{"invalid-option", "nothing to write: --no-separations needs --composite"});
  }
  auto run = open_tool_page_run(path, options);
  if (!run) return std::unexpected(run.error());
  const SourceDocument& document = run->document;
  const PageRange& range = run->range;
  const RenderOptions render = command_render_options(options);
  const SeparationTiffOptions what{.packbits = outputs.packbits,
                                   .separations = outputs.separations,
                                   .composite = outputs.composite,
                                   .force_bigtiff = outputs.force_bigtiff};

  RenderReport report{ReportHead::of(kRenderSchema), path, out_dir, {}};
  for (std::uint64_t number = range.first; number <= range.last; ++number) {
    auto page = record_page_for_tool(path, document, number, run->record);
    if (!page) return std::unexpected(page.error());
    const std::filesystem::path folder =
        std::filesystem::path(out_dir) / ("page-" + std::to_string(number));
    // Writing a TIFF or the manifest over the input would destroy it.
    if (output_names_input(page->page, folder, path) ||
        paths_refer_to_same_file(folder / kManifestFileName, path)) {
      return std::unexpected(output_names_input_error());
    }
    const auto start = std::chrono::steady_clock::now();
    auto written = write_separation_tiffs(page->page, render, folder, what);
    if (!written) return std::unexpected(tool_write_failed_error(folder.string(), written.error()));
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    PageManifest manifest = separation_page_manifest(number, options.dpi, page->page, *written,
                                                     options.simulate_overprint,
                                                     Timings{page->record_ms, elapsed.count()});
    if (auto saved = write_page_manifest(manifest, folder); !saved) {
      return std::unexpected(saved.error());
    }
    manifest.dir = folder.string();
    report.pages.push_back(std::move(manifest));
  }
  return report;
}

namespace {

Json call_render_separations(const ToolArguments& arguments) {
  CommonOptions options = arguments.common();
  options.simulate_overprint = arguments.flag("overprint");
  return command_tool_result(
      run_render_separations(*arguments.text("path"), *arguments.text("out_dir"), options,
                             SeparationOutputs{.composite = arguments.flag("composite")}),
      [](const RenderReport& r) { return serialize_render_report(r); });
}

constexpr ToolArgument kArguments[] = {
    shared_overprint(9),
    shared_dpi(150, 4),
    shared_first_page(2),
    shared_last_page(3),
    shared_cmyk_profile(5),
    shared_rgb_profile(6),
    flag_row("composite", 8, "Also write composite.tif (CMYK). Default: false."),
    shared_path(1),
    {.name = "out_dir",
     .kind = ArgumentKind::Path,
     .shown_at = 7,
     .type = "string",
     .description = "Output folder. Each page goes into page-<n>/ with one TIFF per colorant and "
                    "a manifest.json.",
     .required = true},
};

}  // namespace

constexpr ToolTable render_separations_tool{
    .name = "render_separations",
    .title = "Render separations",
    .description =
        "Renders pages into one 8-bit TIFF per colorant (0 = no ink, 255 = full ink, "
        "with overprint) and a manifest.json per page. Returns the files, coverage "
        "and warnings.",
    .read_only = false,
    .arguments = kArguments,
    .run = call_render_separations};

}  // namespace tunsel::cli
