// The knockout disjointness test, run each time a knockout group closes: a grid of
// overprinting children that never overlap (the full sweep) and a row of children that all
// overlap their neighbours with the same inks (every overlapping pair tested).
#include <vector>

#include <benchmark/benchmark.h>

#include "tunsel/display_list_queries.h"

namespace {

using namespace tunsel;

DisplayItem overprint_box(double x, double y, double size) {
  DisplayItem item;
  InkPairs pairs;
  pairs.push_back(InkPair{0, 1.0f});
  pairs.push_back(InkPair{3, 0.5f});
  item.paint = ItemPaint(InkVector(std::move(pairs)));
  item.shape = FillShape{};
  item.bbox = Rect{x, y, x + size, y + size};
  item.knockout = false;
  return item;
}

void BM_DisjointGrid(benchmark::State& state) {
  const auto side = static_cast<int>(state.range(0));
  std::vector<DisplayItem> children;
  // Written in reverse so the sort has work to do.
  for (int i = side * side - 1; i >= 0; --i)
    children.push_back(overprint_box((i % side) * 3.0, (i / side) * 3.0, 2));
  for (auto _ : state) benchmark::DoNotOptimize(knockout_children_disjoint(children));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(children.size()));
}
BENCHMARK(BM_DisjointGrid)->Arg(10)->Arg(100);

void BM_OverlappingRow(benchmark::State& state) {
  std::vector<DisplayItem> children;
  for (int i = 0; i < state.range(0); ++i) children.push_back(overprint_box(i * 1.0, 0, 4));
  for (auto _ : state) benchmark::DoNotOptimize(knockout_children_disjoint(children));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OverlappingRow)->Arg(100)->Arg(10000);

}  // namespace
