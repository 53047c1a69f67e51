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
#include <tbb/task_arena.h>

#include "tunsel/raster/render.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

class DropSink : public BandSink<NoSinkError> {
 public:
  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override {
    benchmark::DoNotOptimize(band.planes.data());
    return BandStep::Continue;
  }
};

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
  const int threads =
      state.range(0) > 0 ? static_cast<int>(state.range(0)) : tbb::task_arena::automatic;
  tbb::task_arena arena(threads);
  RenderInput input;
  input.display_list = &page->display_list;
  input.ink_count = page->colorants.colorants().size();
  input.width_pt = page->width_pt;
  input.height_pt = page->height_pt;
  input.options.dpi = 300;
  DropSink sink;
  for (auto _ : state) {
    arena.execute([&] {
      auto result = render_bands(input, sink);
      benchmark::DoNotOptimize(result);
      if (!result) state.SkipWithError("render failed");
    });
  }
  state.counters["threads"] = arena.max_concurrency();
}
BENCHMARK(BM_MeshPageRender300)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace tunsel
