// The read-only tools through the dispatch, as a client calls them, on the first page of an
// A4 corpus file: ink_coverage and render_separations at 300 dpi, render_preview at 96 dpi.
// bench/tools_vs_gs.sh compares the same calls with Ghostscript and pdftoppm.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "tunsel-cli/tools/call_tool.h"

namespace tunsel {
namespace {

const std::string& a4_page() {
  static const std::string path =
      std::string(TUNSEL_CORPUS_DIR) + "/shading/pdfjs_radial_gradients.pdf";
  return path;
}

void run_tool(benchmark::State& state, const std::string& name, cli::Json arguments) {
  if (!std::filesystem::exists(a4_page())) {
    state.SkipWithError("the corpus page is missing");
    return;
  }
  arguments["path"] = a4_page();
  arguments["first_page"] = 1;
  arguments["last_page"] = 1;
  cli::Json params = cli::Json::object();
  params["name"] = name;
  params["arguments"] = std::move(arguments);
  for (auto _ : state) {
    auto result = cli::call_tool(params);
    if (!result || (*result)["isError"].get<bool>()) {
      state.SkipWithError("the tool call failed");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

void BM_InkCoverage300(benchmark::State& state) { run_tool(state, "ink_coverage", {{"dpi", 300}}); }

void BM_RenderSeparations300(benchmark::State& state) {
  const auto out = std::filesystem::temp_directory_path() / "tunsel_tools_bench_sep";
  run_tool(state, "render_separations", {{"dpi", 300}, {"out_dir", out.string()}});
  std::error_code ignored;
  std::filesystem::remove_all(out, ignored);
}

void BM_RenderPreview96(benchmark::State& state) {
  run_tool(state, "render_preview", {{"dpi", 96}});
}

BENCHMARK(BM_InkCoverage300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSeparations300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPreview96)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunsel
