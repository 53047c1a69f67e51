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

#include "../libs/tunsel/tests/support/pdf_bytes.h"
#include "page_render_bench.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

constexpr int kLines = 90;
constexpr int kColumns = 100;
constexpr const char* kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// An A4 page of kLines lines of kColumns characters at 7 points, in font F1 (embedded when
// `program` is not empty).
std::shared_ptr<const std::vector<std::uint8_t>> text_page(const std::string& program) {
  std::string content = "0 0 0 1 k BT /F1 7 Tf 8.4 TL 20 815 Td\n";
  const std::string words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789 ";
  for (int line = 0; line < kLines; ++line) {
    std::string text;
    for (int i = 0; i < kColumns; ++i) text += words[(line * 7 + i) % words.size()];
    content += "(" + text + ") Tj T*\n";
  }
  content += "ET\n";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  if (program.empty()) {
    objs.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  } else {
    objs.push_back(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
        "/FontDescriptor 6 0 R >>");
    objs.push_back(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>");
    objs.push_back("<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program +
                   "\nendstream");
  }
  return testing::pdf_bytes(objs);
}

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
