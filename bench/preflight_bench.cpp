// The preflight of a 50-page A4 file of mixed content (bench/preflight_pages.py): the whole
// run of run_preflight_checks against the offset profile, per iteration; the counters give
// the findings and pages checked.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tunsel/preflight/runner.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

// Has a Python script write the test file into the temporary folder, reads it into memory and
// opens it once, then times repeated check runs on that one open document. Generating, reading and
// parsing therefore stay outside the measured time. The page count is handed to the script and
// also feeds the counters, so the two agree.
constexpr int kPages = 50;

std::shared_ptr<const std::vector<std::uint8_t>> file_bytes() {
  const auto path = std::filesystem::temp_directory_path() / "tunsel_preflight_mixed.pdf";
  const std::string command = "python3 '" + std::string(TUNSEL_SOURCE_DIR) +
                              "/bench/preflight_pages.py' '" + path.string() + "' --pages " +
                              std::to_string(kPages);
  if (std::system(command.c_str()) != 0) return nullptr;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be read gives an empty buffer, not null, so that case is left to
  // open_document to report.
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

void BM_PreflightMixedFile(benchmark::State& state) {
  auto bytes = file_bytes();
  if (!bytes) {
    state.SkipWithError("the file generator did not run");
    return;
  }
  auto document = open_document(bytes);
  if (!document) {
    state.SkipWithError("the file does not open");
    return;
  }
  preflight::PreflightOptions options;
  options.profile = *preflight::find_print_profile("offset");
  std::size_t findings = 0;
  for (auto _ : state) {
    auto result = preflight::run_preflight_checks(*document, options);
    if (!result) {
      state.SkipWithError("the preflight failed");
      return;
    }
    // Overwritten on each pass, so the counter shows the last run's findings rather than a sum.
    findings = result->findings.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["pages"] = kPages;
  state.counters["findings"] = static_cast<double>(findings);
  // The library multiplies this value by the iterations and divides by the elapsed time: 10
  // iterations in 5 s give 50 × 10 / 5 = 100 pages per second.
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(kPages),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PreflightMixedFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tunsel
