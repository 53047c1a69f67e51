// Page text extraction: the dense A4 text page of the text benchmarks (about 9000 glyphs of
// a standard font) through extract_page_text, and the line steps alone on its glyphs.
//
// items_per_second is glyphs per second. The driver's figure against pdftotext over 20 such
// pages is bench/text_vs_pdftotext.sh.
#include <benchmark/benchmark.h>

#include "text_pages.h"
#include "tunsel/source_document.h"
#include "tunsel/text.h"

namespace tunsel {
namespace {

void BM_ExtractPageText(benchmark::State& state) {
  auto doc = open_document(text_page(""));
  if (!doc) return state.SkipWithError("cannot open the page");
  std::size_t lines = 0;
  for (auto _ : state) {
    auto text = extract_page_text(*doc, 0, 1);
    if (!text) return state.SkipWithError("extraction failed");
    lines = text->lines.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_ExtractPageText)->Unit(benchmark::kMillisecond);

// Lines of 200000 distinct texts through the repeat filter: linear, one lookup per line.
void BM_DedupDistinctLines(benchmark::State& state) {
  std::vector<TextLine> lines;
  for (int i = 0; i < 200'000; ++i) {
    lines.push_back(TextLine{"line " + std::to_string(i), 20, 10.0 + (i % 800), 7, 0});
  }
  for (auto _ : state) {
    auto kept = dedup_text_lines(lines);
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * 200'000);
}
BENCHMARK(BM_DedupDistinctLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunsel
