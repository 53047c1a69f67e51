// The content codec on a page of one million path operations: tokenizing the decoded bytes,
// encoding the operations, and both in a row (what a content edit spends besides its own
// work), in the compact operation list that the edits use and, for comparison, in the object
// model of one ContentObject per operand. TUNSEL_CONTENT_FILE names a file of content bytes to use
// instead of the generated page (scripts/content_codec_compare.sh hands the same bytes to mutool).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"

namespace {

// Moves, lines and curves with reals of up to three decimals, a fill every 50 operations.
std::string generated_page() {
  std::string out;
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 600.0;
  };
  char line[160];
  for (int i = 0; i < 1'000'000; ++i) {
    int n = 0;
    switch (i % 50) {
      case 0: n = std::snprintf(line, sizeof line, "%.3f %.3f m\n", next(), next()); break;
      case 49: n = std::snprintf(line, sizeof line, "f\n"); break;
      default:
        if (i % 3 == 0) {
          n = std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f %.3f %.3f c\n", next(), next(),
                            next(), next(), next(), next());
        } else {
          n = std::snprintf(line, sizeof line, "%.3f %.3f l\n", next(), next());
        }
    }
    out.append(line, static_cast<std::size_t>(n));
  }
  return out;
}

const std::string& page() {
  static const std::string bytes = [] {
    if (const char* path = std::getenv("TUNSEL_CONTENT_FILE")) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return generated_page();
  }();
  return bytes;
}

void BM_Tokenize(benchmark::State& state) {
  const std::string& bytes = page();
  for (auto _ : state) {
    auto operations = tunsel::pdf::parse_content_operations(bytes);
    if (!operations) state.SkipWithError("content refused");
    benchmark::DoNotOptimize(operations);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Encode(benchmark::State& state) {
  auto operations = tunsel::pdf::parse_content_operations(page());
  if (!operations) {
    state.SkipWithError("content refused");
    return;
  }
  for (auto _ : state) {
    auto bytes = tunsel::pdf::encode_content_operations(*operations);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["operations"] = static_cast<double>(operations->size());
}

void BM_TokenizeAndEncode(benchmark::State& state) {
  const std::string& bytes = page();
  for (auto _ : state) {
    auto operations = tunsel::pdf::parse_content_operations(bytes);
    if (!operations) {
      state.SkipWithError("content refused");
      break;
    }
    auto encoded = tunsel::pdf::encode_content_operations(*operations);
    benchmark::DoNotOptimize(encoded);
  }
}

void BM_TokenizeAndEncodeObjects(benchmark::State& state) {
  const std::string& bytes = page();
  for (auto _ : state) {
    auto operations = tunsel::pdf::parse_page_content(bytes);
    if (!operations) {
      state.SkipWithError("content refused");
      break;
    }
    auto encoded = tunsel::pdf::encode_content_operations(*operations);
    benchmark::DoNotOptimize(encoded);
  }
}

BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeAndEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeAndEncodeObjects)->Unit(benchmark::kMillisecond);

}  // namespace
