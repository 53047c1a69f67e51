// Mesh shadings: recording and rendering a real page of ten tensor-patch meshes (the shared
// corpus's colour/pdfjs_personwithdog.pdf) into separations at 300 dpi.
//
// "threads" is the pool size of renders.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "page_render_bench.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

std::shared_ptr<const std::vector<std::uint8_t>> mesh_page_bytes() {
  std::ifstream in(std::string(TUNSEL_CORPUS_DIR) + "/colour/pdfjs_personwithdog.pdf",
                   std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

void BM_MeshPageRecord(benchmark::State& state) {
  auto doc = open_document(mesh_page_bytes());
  if (!doc) return state.SkipWithError("cannot open the corpus page");
  for (auto _ : state) {
    auto page = record_page(*doc, 0, RecordOptions{});
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_MeshPageRecord)->Unit(benchmark::kMillisecond);

// Renders the recorded page at 300 dpi on state.range(0) threads (0: the whole machine).
void BM_MeshPageRender300(benchmark::State& state) {
  auto doc = open_document(mesh_page_bytes());
  if (!doc) return state.SkipWithError("cannot open the corpus page");
  auto page = record_page(*doc, 0, RecordOptions{});
  if (!page) return state.SkipWithError("cannot record the page");
  render_page_iterations(state, *page, 300, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_MeshPageRender300)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace tunsel
