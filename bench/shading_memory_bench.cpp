// Memory of recorded shadings: a page of 3,500 small axial shadings (written by
// bench/many_shadings_page.py), each with a shading object of its own or all painting one,
// recorded and rendered at 300 dpi.
//
// Counters of the recording: "bytes_per_shading", the heap the recorded page holds divided by
// its shadings (every allocation through operator new is counted while the page is alive);
// "table_bytes_per_shading", the part of it in colour tables. "threads" is the pool size of
// renders.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "page_render_bench.h"
#include "tunsel/record.h"
#include "tunsel/shading_paint.h"
#include "tunsel/source_document.h"

namespace {

std::atomic<std::int64_t> live_heap_bytes{0};

void* counted_new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  live_heap_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                            std::memory_order_relaxed);
  return p;
}

void counted_delete(void* p) noexcept {
  if (p == nullptr) return;
  live_heap_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                            std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }

namespace tunsel {
namespace {

constexpr int kShadings = 3500;

// The page's bytes, written once per kind by the generator; empty when it could not run.
std::shared_ptr<const std::vector<std::uint8_t>> page_bytes(bool shared) {
  const auto path = std::filesystem::temp_directory_path() /
                    (shared ? "tunsel_shadings_shared.pdf" : "tunsel_shadings_distinct.pdf");
  const std::string command = "python3 '" + std::string(TUNSEL_SOURCE_DIR) +
                              "/bench/many_shadings_page.py' '" + path.string() + "' --count " +
                              std::to_string(kShadings) + (shared ? " --shared" : "");
  if (std::system(command.c_str()) != 0) return nullptr;
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// Bytes of the distinct colour tables of the page's shading items.
std::size_t table_bytes(const RecordedPage& page, std::size_t& shadings) {
  std::unordered_set<const void*> seen;
  std::size_t bytes = 0;
  for (const DisplayItem& item : page.display_list.items) {
    const ShadingPaint* paint = item.paint.shading();
    if (paint == nullptr) continue;
    ++shadings;
    if (paint->table && seen.insert(paint->table->storage()).second) {
      bytes += paint->table->bytes();
    }
  }
  return bytes;
}

// Records the page once per iteration; range(0): 1 when every cell paints one shading object.
void BM_ManyShadingsRecord(benchmark::State& state) {
  const auto bytes = page_bytes(state.range(0) != 0);
  if (!bytes || bytes->empty()) return state.SkipWithError("cannot write the page");
  auto doc = open_document(bytes);
  if (!doc) return state.SkipWithError("cannot open the page");
  std::int64_t held = 0;
  std::size_t tables = 0;
  std::size_t shadings = 0;
  for (auto _ : state) {
    const std::int64_t before = live_heap_bytes.load();
    auto page = record_page(*doc, 0, RecordOptions{});
    if (!page) return state.SkipWithError("cannot record the page");
    held = live_heap_bytes.load() - before;
    shadings = 0;
    tables = table_bytes(*page, shadings);
    benchmark::DoNotOptimize(page);
  }
  if (shadings == 0) return state.SkipWithError("no shading recorded");
  state.counters["shadings"] = static_cast<double>(shadings);
  state.counters["bytes_per_shading"] = static_cast<double>(held) / shadings;
  state.counters["table_bytes_per_shading"] = static_cast<double>(tables) / shadings;
}
BENCHMARK(BM_ManyShadingsRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Renders the page of distinct shadings at 300 dpi on range(0) threads (0: the whole machine).
void BM_ManyShadingsRender300(benchmark::State& state) {
  const auto bytes = page_bytes(false);
  if (!bytes || bytes->empty()) return state.SkipWithError("cannot write the page");
  auto doc = open_document(bytes);
  if (!doc) return state.SkipWithError("cannot open the page");
  auto page = record_page(*doc, 0, RecordOptions{});
  if (!page) return state.SkipWithError("cannot record the page");
  render_page_iterations(state, *page, 300, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ManyShadingsRender300)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace tunsel
