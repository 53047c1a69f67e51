// The grommet inspection of large banner files, through the file source as the marks session
// opens them:
//   - a 10,000-page file with object streams and a cross-reference stream, written by qpdf
//     (BM_QpdfShowNpages runs `qpdf --show-npages` on the same file as the yardstick: the
//     inspection should take at most ten times as long);
//   - a 200-page banner whose pages show 2 MB images: the counter bytes_read is what the
//     inspection read of the file (it reads no image data).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "tunsel-grommet/inspect.h"

namespace tunsel::grommet {
namespace {

// 72 points per inch over 25.4 mm per inch: 3000 mm becomes 8503.937 pt.
constexpr double kPtPerMm = 72 / 25.4;

// Creating the directory is harmless when it exists already. The files written here stay after the
// run, and the next run writes over them.
std::filesystem::path bench_dir() {
  const auto dir = std::filesystem::temp_directory_path() / "tunsel-grommet-bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// Objects in number order with a classic table; `objects[i]` is object i + 1.
std::string classic_pdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so the offset points at the first digit of its "N 0
    // obj" header, as the table requires.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::uint64_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // Each entry must be exactly 20 bytes, counting the space before the newline, because readers
  // find entries by multiplication.
  for (std::uint64_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  // The root is fixed at object 1, so `objects[0]` has to be the catalog. Size is one more than
  // the object count because entry 0 heads the free list.
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objects.size() + 1, xref);
  return out;
}

// Length counts the data alone, without the newlines that set it off from the keywords.
std::string stream(const std::string& entries, const std::string& data) {
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", entries, data.size(), data);
}

std::string box_mm(double w, double h) {
  return fmt::format("[0 0 {:.4f} {:.4f}]", w * kPtPerMm, h * kPtPerMm);
}

// Pages 3, 5, ... with their content after each; `resources` per page.
std::vector<std::string> page_objects(std::size_t pages, const std::string& resources) {
  // Object n sits at index n - 1. Page i is object 3 + 2i and its content the next one: for i = 0,
  // object 3 at index 2 and object 4 at index 3. 10,000 pages make 20,002 objects.
  std::vector<std::string> objects(2 + 2 * pages);
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) {
    const std::size_t page = 3 + 2 * i;
    kids += fmt::format("{} 0 R ", page);
    objects[page - 1] = fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox {} /TrimBox {} /Resources {} "
        "/Contents {} 0 R >>",
        box_mm(3000, 1000), box_mm(3000, 1000), resources, page + 1);
    objects[page] = stream("", "q 100 0 0 100 0 0 cm /Im0 Do Q");
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
  return objects;
}

const std::filesystem::path& object_stream_file() {
  // Built on first use and once per process, so the benchmarks that share the file do not write it
  // again.
  static const std::filesystem::path path = [] {
    const auto dir = bench_dir();
    const auto plain = dir / "pages-10000-classic.pdf";
    const auto out = dir / "pages-10000-objstm.pdf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // qpdf reads it.
    std::ofstream(plain, std::ios::binary) << classic_pdf(page_objects(10000, "<< >>"));
    const std::string command =
        fmt::format("qpdf --object-streams=generate '{}' '{}'", plain.string(), out.string());
    // No benchmark state is at hand here, so a failure is only printed and the path is returned
    // all the same.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "qpdf failed\n");
    return out;
  }();
  return path;
}

const std::filesystem::path& image_banner_file() {
  static const std::filesystem::path path = [] {
    const auto out = bench_dir() / "banner-200-images.pdf";
    // 200 pages take objects 1 to 402 (2 + 2 × 200), so the first image appended below is 403.
    // Changing the page count means changing this number too.
    std::vector<std::string> objects = page_objects(200, "<< /XObject << /Im0 403 0 R >> >>");
    // Objects 403 to 406, each 1000 × 2000 pixels of one gray byte, which is the 2,000,000 bytes
    // of data.
    for (int i = 0; i < 4; ++i) {
      objects.push_back(
          stream("/Type /XObject /Subtype /Image /Width 1000 /Height 2000 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8",
                 std::string(2000000, static_cast<char>('a' + i))));
    }
    std::ofstream(out, std::ios::binary) << classic_pdf(objects);
    return out;
  }();
  return path;
}

void inspect_file(benchmark::State& state, const std::filesystem::path& path) {
  // The one order has the same size in millimetres as the page boxes written above.
  const std::vector<SizeMm> orders{{3000, 1000}};
  ReadStats stats;
  std::uint64_t pages = 0;
  for (auto _ : state) {
    // The inspection consumes the source, so each iteration opens a new one and the time includes
    // the opening.
    auto source = FileSource::open(path.string());
    if (!source) {
      state.SkipWithError(source.error().message.c_str());
      return;
    }
    auto inspection = inspect_grommet_document(std::move(*source), orders);
    if (!inspection) {
      state.SkipWithError(inspection.error().message.c_str());
      return;
    }
    // Overwritten rather than summed, so the counters describe a single inspection however many
    // iterations run.
    stats = inspection->report.stats;
    pages = inspection->report.page_count;
    benchmark::DoNotOptimize(inspection->report.warnings.data());
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["reads"] = static_cast<double>(stats.reads);
  state.counters["bytes_read"] = static_cast<double>(stats.bytes_read);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_InspectObjectStreamPages(benchmark::State& state) {
  // The file is made while the argument is evaluated, before the timed loop starts.
  inspect_file(state, object_stream_file());
}
BENCHMARK(BM_InspectObjectStreamPages)->Unit(benchmark::kMillisecond);

void BM_QpdfShowNpages(benchmark::State& state) {
  // Building the command also creates the file, outside the timing. What is timed includes
  // starting a shell and the qpdf process.
  const std::string command =
      fmt::format("qpdf --show-npages '{}' >/dev/null", object_stream_file().string());
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("qpdf failed");
      return;
    }
  }
}
BENCHMARK(BM_QpdfShowNpages)->Unit(benchmark::kMillisecond);

// The images alone are 8,000,000 bytes of the file, so `bytes_read` set against `file_bytes` shows
// whether their data was read.
void BM_InspectImageBanner(benchmark::State& state) { inspect_file(state, image_banner_file()); }
BENCHMARK(BM_InspectImageBanner)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunsel::grommet
