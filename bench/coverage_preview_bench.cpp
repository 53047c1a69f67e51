// Per-band costs of the outputs that follow the rasteriser: coverage counting, the CMYK
// interleave with and without spot colours, and the composite and total-ink preview rows.
// One band is an A4 page at 300 dpi, 2480 × 256 pixels.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "tunsel/coverage.h"
#include "tunsel/preview_pixels.h"

namespace {

constexpr std::uint32_t kWidth = 2480;
constexpr std::uint32_t kRows = 256;

// One plane per ink, each of 2480 × 256 = 634,880 samples. The fixed seed gives every run the same
// data, so timings can be compared.
std::vector<std::vector<std::uint8_t>> band_planes(std::size_t inks) {
  std::mt19937 random(1);
  std::vector<std::vector<std::uint8_t>> planes(inks, std::vector<std::uint8_t>(kWidth * kRows));
  for (auto& plane : planes) {
    // About a third of the samples are forced to zero, standing for bare areas; the others take
    // the low byte of a second draw.
    for (auto& v : plane) v = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(random());
  }
  return planes;
}

// Each spot gets its own name and first component: 0 for spot 0, 0.1 for spot 1.
tunsel::ColorantTable table_with_spots(int spots) {
  tunsel::ColorantTable table;
  for (int i = 0; i < spots; ++i) {
    table.find_or_add_colorant("Spot " + std::to_string(i), {0.1f * i, 0.5f, 0.2f, 0});
  }
  return table;
}

void BM_CoverageAddBand(benchmark::State& state) {
  const auto planes = band_planes(static_cast<std::size_t>(state.range(0)));
  // The accumulator outlives the iterations, so every pass adds the same band to the counts
  // already there.
  tunsel::CoverageAccumulator coverage(planes.size());
  for (auto _ : state) {
    coverage.add_band(planes, kWidth, kRows);
    benchmark::DoNotOptimize(coverage.max_total_ink);
  }
  // Items are pixels, not samples, so the rates for 4 and 6 inks compare directly.
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_CoverageAddBand)->Arg(4)->Arg(6);

void BM_InterleaveCmyk(benchmark::State& state) {
  const int spots = static_cast<int>(state.range(0));
  const auto table = table_with_spots(spots);
  // The process inks' four planes come first, then one per spot; the number must agree with the
  // table that the visibility is made from.
  const auto planes = band_planes(4 + spots);
  const auto visibility = tunsel::ink_visibility(table.colorants(), {});
  // Declared outside the loop so that its storage can be reused between iterations.
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    tunsel::interleave_cmyk(visibility, planes, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_InterleaveCmyk)->Arg(0)->Arg(2);

void BM_CompositeRows(benchmark::State& state) {
  const auto planes = band_planes(4);
  // Four bytes per BGRA pixel, 2,539,520 in all; the format passed below must match this size.
  std::vector<std::uint8_t> out(std::size_t{kWidth} * kRows * 4);
  for (auto _ : state) {
    tunsel::composite_to_rgb(planes, {true, true, true, true}, out, tunsel::PixelFormat::Bgra);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_CompositeRows);

void BM_TotalInkRows(benchmark::State& state) {
  const auto planes = band_planes(6);
  // Indices into `planes`, so each must stay below the 6 planes made above.
  const std::vector<std::size_t> inks = {0, 1, 2, 3, 4, 5};
  std::vector<std::uint32_t> totals;
  std::vector<std::uint8_t> out(std::size_t{kWidth} * kRows * 3);
  tunsel::PreviewStats stats;
  for (auto _ : state) {
    // Both steps are timed together: the sums of this call are the input of the colour mapping
    // that follows.
    tunsel::sum_band_total_ink(planes, inks, totals);
    tunsel::total_ink_to_rgb(totals, 765, out, tunsel::PixelFormat::Rgb, stats);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_TotalInkRows);

}  // namespace
