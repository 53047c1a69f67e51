// Colour conversion hot paths: one colour through the RGB table, image samples to inks, and
// a separable blend over a plane.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tunsel/blend.h"
#include "tunsel/ink/color_converter.h"
#include "tunsel/ink/image_inks.h"
#include "tunsel/ink/ink_context.h"

namespace {

using namespace tunsel;

// Prepares random or constant input before each timed loop, so only the conversion or blend itself
// is measured. The two RGB benchmarks get their converter from one helper, which resolves a
// DeviceRGB space either against a context holding a CMYK profile or against a plain one. That
// profile context is built on the first call and kept for later ones; if the profile does not
// load, it stays as default constructed.
ColorConverter rgb_converter(bool with_profile) {
  static InkContext context = [] {
    InkContext c;
    auto p =
        IccProfile::from_file(std::string(TUNSEL_CORPUS_DIR) + "/icc/ghostscript_default_cmyk.icc");
    if (p) c.cmyk_profile = *p;
    return c;
  }();
  InkContext plain;
  auto space = std::make_shared<ColorSpaceDesc>();
  space->kind = ColorSpaceKind::DeviceRGB;
  ColorantTable table;
  RecordWarningSet warnings;
  return resolve_colorspace_inks(with_profile ? context : plain, space, table, warnings);
}

void BM_ColorToInksRgb(benchmark::State& state) {
  ColorConverter conv = rgb_converter(state.range(0) != 0);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(0, 1);
  std::vector<float> colours(3 * 4096);
  for (float& v : colours) v = d(rng);
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps after 4096 colours, three floats each: call 4097 counts from i = 4096 and
    // reads offset 0 again.
    InkVector inks =
        color_to_inks(conv, std::span<const float>(colours.data() + 3 * (i++ % 4096), 3));
    benchmark::DoNotOptimize(inks);
  }
}
BENCHMARK(BM_ColorToInksRgb)->Arg(0)->Arg(1);

void BM_ImageSamplesRgb(benchmark::State& state) {
  ColorConverter conv = rgb_converter(true);
  std::vector<std::uint8_t> samples(3 * 1024 * 1024);
  std::mt19937 rng(2);
  for (auto& b : samples) b = static_cast<std::uint8_t>(rng());
  for (auto _ : state) {
    auto inks = image_samples_to_inks(conv, samples, 3, {}, false);
    benchmark::DoNotOptimize(inks);
  }
  // An item is a pixel, not a sample, so three bytes count once.
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_ImageSamplesRgb);

void BM_BlendSeparablePlane(benchmark::State& state) {
  auto mode = static_cast<BlendMode>(state.range(0));
  std::vector<float> backdrop(512 * 512, 0.3f), source(512 * 512, 0.6f), out(512 * 512);
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The blend works on complements of ink amounts: 0.3 and 0.6 go in as 0.7 and 0.4, and the
      // result is turned back into ink.
      out[i] = 1 - blend_separable(mode, 1 - backdrop[i], 1 - source[i]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * out.size());
}
BENCHMARK(BM_BlendSeparablePlane)->Arg(1)->Arg(9);

}  // namespace
