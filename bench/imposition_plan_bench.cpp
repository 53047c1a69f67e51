// What the imposition panel computes while it draws: the layout of a setup (the card's
// summary and sheet preview, and every row thumbnail of the preset browser, each frame), at
// its usual size and at the largest grid the checks let through, and the reading of a preset
// library of 1,000 presets, which lays out every preset once. Goals: a card plan within
// 0.3 ms, the 10,000-position plan within one 16 ms frame.
#include <string>

#include <benchmark/benchmark.h>

#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/imposition_request.h"
#include "tunsel-app/imposition/preset_file.h"

namespace {

using tunsel::app::Setup;

void BM_PlanCardSetup(benchmark::State& state) {
  const Setup setup = tunsel::app::default_setup();
  for (auto _ : state) {
    auto layout = tunsel::app::plan_imposition_preview(setup, 4);
    if (!layout) state.SkipWithError(layout.error().c_str());
    benchmark::DoNotOptimize(layout);
  }
}
BENCHMARK(BM_PlanCardSetup)->Unit(benchmark::kMicrosecond);

// A 100 × 100 grid of 4.4 mm items on a 450 mm square sheet: the most positions the checks
// let through.
Setup ten_thousand_positions() {
  Setup setup = tunsel::app::default_setup();
  setup.finishing = tunsel::app::FinishingMode::Free;
  setup.sheet = {450, 450};
  setup.item = {4.4, 4.4};
  setup.columns = 100;
  setup.rows = 100;
  setup.gutter = {0, 0};
  setup.bleed = 0;
  setup.crop_marks = false;
  return setup;
}

void BM_PlanTenThousandPositions(benchmark::State& state) {
  const Setup setup = ten_thousand_positions();
  std::size_t slots = 0;
  for (auto _ : state) {
    auto layout = tunsel::app::plan_imposition_preview(setup, 4);
    if (!layout) {
      state.SkipWithError(layout.error().c_str());
      break;
    }
    slots = layout->slots.size();
    benchmark::DoNotOptimize(layout);
  }
  state.counters["positions"] = static_cast<double>(slots);
}
BENCHMARK(BM_PlanTenThousandPositions)->Unit(benchmark::kMillisecond);

void BM_LoadThousandPresets(benchmark::State& state) {
  tunsel::app::PresetFile file;
  const auto builtin = tunsel::app::builtin_presets();
  for (int i = 0; i < 1000; ++i) {
    tunsel::app::Preset preset = builtin[static_cast<std::size_t>(i) % builtin.size()];
    preset.id = "custom-" + std::to_string(i + 1);
    preset.category = tunsel::app::PresetCategory::Custom;
    file.presets.push_back(std::move(preset));
  }
  const std::string text = tunsel::app::serialize_preset_file(file).value();
  for (auto _ : state) {
    auto read = tunsel::app::load_preset_file(text);
    if (!read) state.SkipWithError("the file does not read back");
    benchmark::DoNotOptimize(read);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadThousandPresets)->Unit(benchmark::kMillisecond);

}  // namespace
