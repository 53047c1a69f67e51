#include "tunsel-cli/tools/render_separations.h"

#include <chrono>
#include <filesystem>

#include "tunsel-cli/reports/manifest_file.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel/tiff_out.h"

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

Json render_separations_arm(const Json& arguments) {
  auto overprint = bool_argument(arguments, "overprint", true);
  if (!overprint) return tool_error_result(overprint.error());
  auto options = render_range_arguments(arguments, 150);
  if (!options) return tool_error_result(options.error());
  options->simulate_overprint = *overprint;
  auto composite = bool_argument(arguments, "composite");
  if (!composite) return tool_error_result(composite.error());
  auto path = path_argument(arguments, "path");
  if (!path) return tool_error_result(path.error());
  if (!*path) return tool_error_result(missing_argument_error("path"));
  auto out_dir = path_argument(arguments, "out_dir");
  if (!out_dir) return tool_error_result(out_dir.error());
  if (!*out_dir) return tool_error_result(missing_argument_error("out_dir"));
  return command_tool_result(run_render_separations(**path, **out_dir, *options,
                                                    SeparationOutputs{.composite = *composite}),
                             [](const RenderReport& r) { return serialize_render_report(r); });
}

}  // namespace tunsel::cli
