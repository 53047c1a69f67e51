// The benchmark body shared by the page benchmarks: a recorded page rendered into separations
// on a pool of a given size, the bands dropped.
#pragma once

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include "tunsel/raster/render.h"
#include "tunsel/recorded_page.h"

namespace tunsel {

class DropSink : public BandSink<NoSinkError> {
 public:
  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override {
    benchmark::DoNotOptimize(band.planes.data());
    return BandStep::Continue;
  }
};

// Renders `page` at `dpi` once per iteration on `threads` pool threads (0: the whole machine);
// the counter "threads" says how many ran.
inline void render_page_iterations(benchmark::State& state, const RecordedPage& page, double dpi,
                                   int threads) {
  tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
  RenderInput input;
  input.display_list = &page.display_list;
  input.ink_count = page.colorants.colorants().size();
  input.width_pt = page.width_pt;
  input.height_pt = page.height_pt;
  input.options.dpi = dpi;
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

}  // namespace tunsel
