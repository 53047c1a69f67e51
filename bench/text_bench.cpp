// Text pages: recording and rendering a dense A4 page of text (about 9000 glyphs) at 300 dpi
// into separations, with a font that embeds nothing (drawn from the interpreter's outlines)
// and with an embedded TrueType font (hinted outlines from the glyph outline cache).
//
// items_per_second is glyphs per second; "threads" is the pool size of renders.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "page_render_bench.h"
#include "text_pages.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

std::string read_font() {
  std::ifstream in(kTrueType, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// state.range(0): 0 Helvetica (not embedded), 1 embedded TrueType.
std::shared_ptr<const std::vector<std::uint8_t>> page_bytes(benchmark::State& state) {
  if (state.range(0) == 0) return text_page("");
  const std::string program = read_font();
  if (program.empty()) state.SkipWithError("DejaVuSans.ttf is not installed");
  return text_page(program);
}

void BM_TextPageRecord(benchmark::State& state) {
  auto doc = open_document(page_bytes(state));
  if (!doc) return state.SkipWithError("cannot open the page");
  for (auto _ : state) {
    auto page = record_page(*doc, 0, RecordOptions{});
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_TextPageRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Renders the recorded page at 300 dpi on state.range(1) threads (0: the whole machine).
void BM_TextPageRender300(benchmark::State& state) {
  auto doc = open_document(page_bytes(state));
  if (!doc) return state.SkipWithError("cannot open the page");
  auto page = record_page(*doc, 0, RecordOptions{});
  if (!page) return state.SkipWithError("cannot record the page");
  render_page_iterations(state, *page, 300, static_cast<int>(state.range(1)));
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_TextPageRender300)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tunsel
