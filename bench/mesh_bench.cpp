// Mesh shadings: recording and rendering mesh pages into separations at 300 dpi. Page 0 is a
// real page of ten tensor-patch meshes (the shared corpus's colour/pdfjs_personwithdog.pdf),
// page 1 a generated Coons patch mesh and page 2 a generated tensor-product patch mesh over a
// whole Letter page (bench/mesh_pages.h).
//
// The first argument picks the page; the second of the renders is the pool size (0: the whole
// machine). "threads" is the pool size of renders.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mesh_pages.h"
#include "page_render_bench.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

std::shared_ptr<const std::vector<std::uint8_t>> corpus_page_bytes() {
  std::ifstream in(std::string(TUNSEL_CORPUS_DIR) + "/colour/pdfjs_personwithdog.pdf",
                   std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

std::shared_ptr<const std::vector<std::uint8_t>> mesh_page_bytes(std::int64_t page) {
  if (page == 0) return corpus_page_bytes();
  return bench::mesh_page(page == 2);
}

void BM_MeshPageRecord(benchmark::State& state) {
  auto doc = open_document(mesh_page_bytes(state.range(0)));
  if (!doc) return state.SkipWithError("cannot open the mesh page");
  for (auto _ : state) {
    auto page = record_page(*doc, 0, RecordOptions{});
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_MeshPageRecord)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Renders the recorded page at 300 dpi on state.range(1) threads (0: the whole machine).
void BM_MeshPageRender300(benchmark::State& state) {
  auto doc = open_document(mesh_page_bytes(state.range(0)));
  if (!doc) return state.SkipWithError("cannot open the mesh page");
  auto page = record_page(*doc, 0, RecordOptions{});
  if (!page) return state.SkipWithError("cannot record the page");
  render_page_iterations(state, *page, 300, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_MeshPageRender300)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace tunsel
