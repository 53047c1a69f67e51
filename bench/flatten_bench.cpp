// The flatten render: an A4 CMYK page (595.276 × 841.89 pt) at 300 dpi rendered band by band
// into image objects of an in-memory edit document, the way the page flattener writes them,
// and the sink's own cost on one prepared band (2480 × 256 pixels, 4 inks).
//
// Counters: "images" the bands stored and "stored_MB" their compressed bytes. The sink holds
// one sample buffer, reused for every band; nothing is allocated per pixel.
// TUNSEL_FLATTEN_PAGE=PATH writes the page as a PDF for bench/flatten_vs_gs.sh.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../libs/tunsel/tests/support/pdf_bytes.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/flatten/flatten_color_space.h"
#include "tunsel-pdf/flatten/flatten_sink.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

constexpr double kWidth = 595.276;
constexpr double kHeight = 841.89;

// Overlapping CMYK rectangles, circles and strokes over a tinted background, and a block of
// small process-colour tiles: flat areas that compress well and busy ones that do not.
std::shared_ptr<const std::vector<std::uint8_t>> a4_page() {
  std::mt19937 random(5);
  auto unit = [&] { return std::uniform_real_distribution<double>(0, 1)(random); };
  std::string content = "0.05 0.02 0 0 k 0 0 595.276 841.89 re f\n";
  char buf[256];
  for (int i = 0; i < 120; ++i) {
    std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f k %.1f %.1f %.1f %.1f re f\n", unit(),
                  unit(), unit(), unit() * 0.3, unit() * 540, unit() * 780, 20 + unit() * 120,
                  20 + unit() * 120);
    content += buf;
  }
  for (int i = 0; i < 60; ++i) {
    const double x = unit() * 595, y = unit() * 842, r = 10 + unit() * 60, k = 0.5523 * r;
    std::snprintf(buf, sizeof buf,
                  "%.3f %.3f %.3f 0 k %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c "
                  "%.1f %.1f %.1f %.1f %.1f %.1f c %.1f %.1f %.1f %.1f %.1f %.1f c "
                  "%.1f %.1f %.1f %.1f %.1f %.1f c f\n",
                  unit(), unit(), unit(), x + r, y, x + r, y + k, x + k, y + r, x, y + r, x - k,
                  y + r, x - r, y + k, x - r, y, x - r, y - k, x - k, y - r, x, y - r, x + k, y - r,
                  x + r, y - k, x + r, y);
    content += buf;
  }
  for (int i = 0; i < 80; ++i) {
    std::snprintf(buf, sizeof buf, "0 0 0 1 K %.2f w %.1f %.1f m %.1f %.1f l S\n", 0.3 + unit() * 3,
                  unit() * 595, unit() * 842, unit() * 595, unit() * 842);
    content += buf;
  }
  for (int row = 0; row < 40; ++row) {
    for (int col = 0; col < 40; ++col) {
      std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f 0 k %.2f %.2f 3.5 3.5 re f\n", unit(), unit(),
                    unit(), 60 + col * 4.0, 60 + row * 4.0);
      content += buf;
    }
  }
  return testing::pdf_bytes(testing::one_page_objects(kWidth, kHeight, "<< >>", content));
}

RecordedPage recorded_a4_page(benchmark::State& state) {
  const auto bytes = a4_page();
  if (const char* path = std::getenv("TUNSEL_FLATTEN_PAGE")) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
  }
  auto doc = open_document(bytes);
  if (!doc) {
    state.SkipWithError("cannot open the page");
    return {};
  }
  auto page = record_page(*doc, 0, RecordOptions{});
  if (!page) {
    state.SkipWithError("cannot record the page");
    return {};
  }
  return std::move(*page);
}

RenderOptions flatten_options() {
  RenderOptions o;
  o.dpi = 300;
  // The defaults: tile 256, anti-aliased, overprint simulated.
  return o;
}

void BM_FlattenA4Page300Dpi(benchmark::State& state) {
  const RecordedPage page = recorded_a4_page(state);
  std::size_t images = 0;
  double stored = 0;
  for (auto _ : state) {
    auto doc = platform::pdf::EditDocument::create();
    auto space = pdf::rewrite_flatten_color_spaces(*doc, page.colorants);
    const platform::pdf::Object xobjects = doc->new_dict();
    std::vector<pdf::ContentOperation> operations;
    std::uint32_t counter = 0;
    const std::uint32_t height = page_pixel_size(page.width_pt, page.height_pt, 300).height;
    pdf::FlattenSink sink(pdf::FlattenTarget{*doc,
                                             *space,
                                             counter,
                                             xobjects,
                                             {0, 0, page.width_pt, page.height_pt},
                                             height,
                                             operations});
    auto warnings = pdf::render_page_for_flatten(page, page.display_list.items.size(),
                                                 flatten_options(), std::nullopt, sink);
    if (!warnings) state.SkipWithError(warnings.error().message.c_str());
    images = sink.images().size();
    stored = 0;
    for (const pdf::FlattenedImage& image : sink.images()) {
      stored += *doc->reference(image.object).resolve().get("Length").as_int();
    }
    benchmark::DoNotOptimize(operations.data());
  }
  state.counters["images"] = static_cast<double>(images);
  state.counters["stored_MB"] = stored / 1e6;
  state.SetItemsProcessed(state.iterations() * 2480 * 3508);  // pixels
}
BENCHMARK(BM_FlattenA4Page300Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sink alone on one band of random samples (the worst case for compression).
void BM_FlattenSinkBand(benchmark::State& state) {
  BandPlanes band;
  band.width = 2480;
  band.rows = 256;
  std::mt19937 random(3);
  for (int k = 0; k < 4; ++k) {
    std::vector<std::uint8_t> plane(2480 * 256);
    for (auto& v : plane) v = static_cast<std::uint8_t>(random() % 7 == 0 ? random() : 0);
    band.planes.push_back(std::move(plane));
  }
  auto doc = platform::pdf::EditDocument::create();
  const platform::pdf::Object space = platform::pdf::name_object("DeviceCMYK");
  const platform::pdf::Object xobjects = doc->new_dict();
  std::vector<pdf::ContentOperation> operations;
  std::uint32_t counter = 0;
  pdf::FlattenSink sink(pdf::FlattenTarget{
      *doc, space, counter, xobjects, {0, 0, kWidth, kHeight}, 3508, operations});
  for (auto _ : state) {
    auto step = sink.on_band(band);
    if (!step) state.SkipWithError(step.error().message.c_str());
  }
  state.SetBytesProcessed(state.iterations() * 2480 * 256 * 4);
}
BENCHMARK(BM_FlattenSinkBand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunsel
