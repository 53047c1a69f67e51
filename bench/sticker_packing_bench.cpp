// The sticker packing: square designs of 40, 20 and 10 mm grouped into part groups (the copies
// of one A3 group, and of four), and 100,000 copies in single-cut rows. Media 1000 mm, so that
// all four sheet candidates (A4 and A3, either way round) are tried; default spacing 4 mm.
//
// Each case reports its copies and the shelf tests it spent; after the runs the fitted degree
// of time against copies (least squares of log time on log copies) is printed for the
// one-group and the four-group cases.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tunsel-pdf/impose/sticker/packing.h"

namespace tunsel::pdf::impose {
namespace {

// Copies of one A3 portrait group (297 × 420 with 4 mm spacing) by square side.
std::uint64_t a3_copies(double side) {
  const auto across = static_cast<std::uint64_t>((297 + 4) / (side + 4));
  const auto along = static_cast<std::uint64_t>((420 + 4) / (side + 4));
  return across * along;
}

StickerRequest squares(double side, std::uint64_t copies, PackingMode mode) {
  StickerRequest request;
  request.settings.packing_mode = mode;
  request.settings.media_width_mm = 1000;
  StickerItem item;
  item.id = "square";
  item.filename = "square.pdf";
  item.page_number = 1;
  item.width_mm = side;
  item.height_mm = side;
  item.quantity = copies;
  request.items.push_back(item);
  return request;
}

void run(benchmark::State& state, const StickerRequest& request) {
  PackingWork work;
  std::uint64_t placements = 0;
  for (auto _ : state) {
    work = {};
    auto result = pack_sticker_sheets(request, work);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    placements = result->placement_count;
    benchmark::DoNotOptimize(result);
  }
  state.counters["copies"] = static_cast<double>(placements);
  state.counters["shelf_tests"] = static_cast<double>(work.shelf_tests);
}

void BM_Grouped(benchmark::State& state) {
  const double side = static_cast<double>(state.range(0));
  const std::uint64_t groups = static_cast<std::uint64_t>(state.range(1));
  run(state, squares(side, a3_copies(side) * groups, PackingMode::GroupedParts));
}
BENCHMARK(BM_Grouped)
    ->ArgNames({"side_mm", "groups"})
    ->Args({40, 1})
    ->Args({20, 1})
    ->Args({10, 1})
    ->Args({40, 4})
    ->Args({20, 4})
    ->Args({10, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SingleCutRows(benchmark::State& state) {
  StickerRequest request = squares(20, 100000, PackingMode::SingleCutRows);
  request.settings.fill_rows = false;  // full rows would take the job past 100,000 copies
  run(state, request);
}
BENCHMARK(BM_SingleCutRows)->Unit(benchmark::kMillisecond);

// Keeps the grouped runs' (copies, seconds) by group count for the fit.
class FitReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const auto groups = name.find("groups:");
      const auto copies = run.counters.find("copies");
      if (name.rfind("BM_Grouped", 0) != 0 || groups == std::string::npos ||
          copies == run.counters.end() || run.iterations == 0) {
        continue;
      }
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in ms
      const std::string key = name.substr(groups, name.find('/', groups) - groups);
      points_[key].push_back({std::log(copies->second.value), std::log(seconds)});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [groups, points] : points_) {
      double sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
      }
      const double n = static_cast<double>(points.size());
      const double degree = (n * sxy - sx * sy) / (n * sxx - sx * sx);
      std::printf("fitted degree of time against copies (%s): %.2f over %zu cases\n",
                  groups.c_str(), degree, points.size());
    }
  }

 private:
  std::map<std::string, std::vector<std::pair<double, double>>> points_;
};

}  // namespace
}  // namespace tunsel::pdf::impose

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tunsel::pdf::impose::FitReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
