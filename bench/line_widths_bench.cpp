// The minimum-line-width fix on a map page of one million content operations (thin strokes in
// several widths under a scaled transform, fills between them): the whole edit from the file's
// bytes to the saved output. TUNSEL_LINE_WIDTHS_PDF names a file to write the page to instead
// of timing it (bench/line_widths_bench.sh hands the same file to mutool).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tunsel-pdf/fix/prepress_edit.h"

namespace {

std::string map_content() {
  std::string out = "q 0.5 0 0 0.5 0 0 cm\n";
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 1200.0;
  };
  const char* widths[] = {"0.1", "0.3", "0.6", "1"};
  char line[160];
  int operations = 2;
  for (int road = 0; operations < 1'000'000; ++road) {
    int n =
        std::snprintf(line, sizeof line, "%s w\n%.2f %.2f m\n", widths[road % 4], next(), next());
    out.append(line, static_cast<std::size_t>(n));
    operations += 2;
    for (int k = 0; k < 6; ++k) {
      n = std::snprintf(line, sizeof line, "%.2f %.2f l\n", next(), next());
      out.append(line, static_cast<std::size_t>(n));
    }
    operations += 6;
    out += road % 5 == 0 ? "f\n" : "S\n";
    ++operations;
  }
  out += "Q\n";
  return out;
}

std::vector<std::uint8_t> map_pdf() {
  const std::string content = map_content();
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  const auto add = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R >>");
  add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {pdf.begin(), pdf.end()};
}

const std::vector<std::uint8_t>& page() {
  static const std::vector<std::uint8_t> bytes = map_pdf();
  return bytes;
}

void BM_FixLineWidths(benchmark::State& state) {
  const auto& bytes = page();
  std::uint64_t widened = 0;
  for (auto _ : state) {
    auto fixed = tunsel::pdf::fix_line_widths_pdf(bytes, {}, 0.25, false);
    if (!fixed) {
      state.SkipWithError(fixed.error().message.c_str());
      break;
    }
    widened = fixed->summary.pages[0].strokes_widened;
    benchmark::DoNotOptimize(fixed->bytes);
  }
  state.counters["strokes_widened"] = static_cast<double>(widened);
}

BENCHMARK(BM_FixLineWidths)->Unit(benchmark::kMillisecond);

// Writes the page for the comparison script before the benchmarks run.
const bool written = [] {
  if (const char* path = std::getenv("TUNSEL_LINE_WIDTHS_PDF")) {
    std::ofstream out(path, std::ios::binary);
    const auto& bytes = page();
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    std::exit(out ? 0 : 1);
  }
  return true;
}();

}  // namespace
