// The transparency analysis of an A4 page with 200 small soft-masked images on a tinted
// background: the page recorded once and rendered up to each image at 50 dpi (200 backdrop
// renders) to see whether it lies on a solid colour. The figure to compare with is one
// `gs -q -dNOPAUSE -dBATCH -sDEVICE=inkcov -r50 -o /dev/null PAGE` render of the same page
// (TUNSEL_TRANSPARENCY_PAGE=PATH writes it); the analysis should stay within ten of those.
//
// Counters: "images" the transparent images reported, "solid" those on a solid background.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../libs/tunsel/tests/support/pdf_bytes.h"
#include "tunsel-pdf/transparency/transparency_scan.h"

namespace tunsel {
namespace {

constexpr int kColumns = 10;
constexpr int kRows = 20;

// Each image its own 8 × 8 RGB XObject with an 8 × 8 soft mask, 40 × 30 pt, on a grid over
// two tinted halves of the page.
std::shared_ptr<const std::vector<std::uint8_t>> soft_masked_images_page() {
  std::string content = "0.1 0 0 0 k 0 0 595.276 420 re f 0 0.2 0 0 k 0 420 595.276 421.89 re f\n";
  std::string xobjects;
  std::vector<std::string> images;
  for (int i = 0; i < kColumns * kRows; ++i) {
    const int number = 5 + 2 * i;
    std::string rgb;
    std::string alpha;
    for (int p = 0; p < 64; ++p) {
      rgb += static_cast<char>((i * 7 + p) & 0xFF);
      rgb += static_cast<char>((p * 3) & 0xFF);
      rgb += static_cast<char>(255 - p);
      alpha += static_cast<char>(p * 4);
    }
    images.push_back(testing::stream_object(
        "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace "
        "/DeviceRGB /SMask " +
            std::to_string(number + 1) + " 0 R",
        rgb));
    images.push_back(testing::stream_object(
        "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace "
        "/DeviceGray",
        alpha));
    xobjects += "/I" + std::to_string(i) + " " + std::to_string(number) + " 0 R ";
    const double x = 30 + (i % kColumns) * 55.0;
    const double y = 20 + (i / kColumns) * 40.0;
    content += "q 40 0 0 30 " + std::to_string(x) + " " + std::to_string(y) + " cm /I" +
               std::to_string(i) + " Do Q\n";
  }
  std::vector<std::string> objs =
      testing::one_page_objects(595.276, 841.89, "<< /XObject << " + xobjects + ">> >>", content);
  objs.insert(objs.end(), images.begin(), images.end());
  return testing::pdf_bytes(objs);
}

void BM_AnalyzeTwoHundredSoftMaskedImages(benchmark::State& state) {
  const auto bytes = soft_masked_images_page();
  if (const char* path = std::getenv("TUNSEL_TRANSPARENCY_PAGE")) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
  }
  pdf::TransparencyScanOptions options;
  options.sample_dpi = 50;
  std::size_t images = 0;
  std::size_t solid = 0;
  for (auto _ : state) {
    auto analysis = pdf::analyze_transparency(*bytes, options);
    if (!analysis) {
      state.SkipWithError("the analysis failed");
      return;
    }
    images = analysis->pages.at(0).images.size();
    solid = 0;
    for (const auto& image : analysis->pages[0].images) solid += image.solid_background ? 1 : 0;
    benchmark::DoNotOptimize(analysis);
  }
  state.counters["images"] = static_cast<double>(images);
  state.counters["solid"] = static_cast<double>(solid);
}
BENCHMARK(BM_AnalyzeTwoHundredSoftMaskedImages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tunsel
