// The bleed's fill engine on an A4 page at 300 dpi with 3 mm of bleed and 12 mm of context:
// the four edge images cut from a photo-like 5-ink artwork made here (noisy gradients, a spot
// area, diagonal bars across every edge), known images 3508 × 142 (sides) and 2552 × 142
// (top and bottom), bands of 36 rows.
//
// BM_BandsMirror is the mirror method's own work: mirror_band and the level-9 Flate that
// every edge image gets, on the samples in the order the PDF stores them (side bands turned
// into image columns, as the bleed's edge images are). BM_BandsFill computes the features and runs
// fill_band with the gate, then compresses the same way. The argument is the pool size (0: the
// whole machine). BM_BandDepth fills one top image with a thin (0.1 mm, 2 rows) or deep (10 mm, 119
// rows) band, where the search budget narrows or mirrors; its counters show the candidate
// positions. peak_rss_mib is the process's peak resident set.
#include <algorithm>
#include <cstdint>
#include <sys/resource.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>
#include <zlib.h>

#include "tunsel-fill/fill_band.h"
#include "tunsel-fill/fill_features.h"
#include "tunsel-fill/mirror_band.h"
#include "tunsel/colorant.h"

namespace tunsel::fill {
namespace {

constexpr std::uint32_t kPageW = 2480, kPageH = 3508;  // A4 at 300 dpi
constexpr std::uint32_t kBand = 36, kContext = 142;    // 3 mm, 12 mm
constexpr std::uint32_t kInks = 5;

std::uint32_t hash(std::int64_t x, std::int64_t y, std::uint32_t c) {
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                    c * 0x165667B19E3779F9ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::uint32_t>(h >> 40);
}

// The page's ink samples at page pixel (x, y); x and y may lie beyond the page. Smooth
// gradients with a fine grain, as in a photograph, under black bars and a spot area.
void artwork(std::int64_t x, std::int64_t y, std::uint8_t* px) {
  auto wave = [](std::int64_t v, std::int64_t period) {
    const std::int64_t m = ((v % period) + period) % period;
    return static_cast<int>(255 * (m < period / 2 ? m : period - m) / (period / 2));
  };
  const int grain = static_cast<int>(hash(x, y, 0) % 7) - 3;
  px[0] = static_cast<std::uint8_t>(std::clamp(wave(x + y / 3, 1400) + grain, 0, 255));
  px[1] = static_cast<std::uint8_t>(std::clamp(wave(y - x / 5, 1900) / 2 + grain, 0, 255));
  px[2] = static_cast<std::uint8_t>(std::clamp(wave(x * 2 + y, 2600) / 3 + grain, 0, 255));
  // Black bars at 45° crossing every edge, 40 pixels wide every 260.
  px[3] = ((x + y) % 260 + 260) % 260 < 40 ? 235 : static_cast<std::uint8_t>(hash(x, y, 3) % 4);
  // A spot area over the top-left corner and the left half of the top edge.
  px[4] = x < 1200 && y < 600 ? static_cast<std::uint8_t>(180 + hash(x, y, 4) % 8) : 0;
}

struct EdgeImage {
  std::uint32_t width = 0;
  std::vector<std::uint8_t> ink;  // width × kContext × kInks, row 0 at the edge
};

// The known image of each edge as the bleed cuts it: the side strips turned so that their
// column at the edge is row 0; the top and bottom rows span the page and both corners (the
// artwork continues there instead of the side bands, which changes no shape).
std::vector<EdgeImage> edge_images() {
  std::vector<EdgeImage> images;
  for (int side = 0; side < 2; ++side) {
    EdgeImage e{kPageH, std::vector<std::uint8_t>(std::size_t{kPageH} * kContext * kInks)};
    for (std::uint32_t k = 0; k < kContext; ++k) {
      const std::int64_t x = side == 0 ? k : kPageW - 1 - k;
      for (std::uint32_t y = 0; y < kPageH; ++y)
        artwork(x, y, e.ink.data() + (std::size_t{k} * kPageH + y) * kInks);
    }
    images.push_back(std::move(e));
  }
  for (int side = 0; side < 2; ++side) {
    const std::uint32_t w = kPageW + 2 * kBand;
    EdgeImage e{w, std::vector<std::uint8_t>(std::size_t{w} * kContext * kInks)};
    for (std::uint32_t k = 0; k < kContext; ++k) {
      const std::int64_t y = side == 0 ? k : kPageH - 1 - k;
      for (std::uint32_t x = 0; x < w; ++x)
        artwork(std::int64_t{x} - kBand, y, e.ink.data() + (std::size_t{k} * w + x) * kInks);
    }
    images.push_back(std::move(e));
  }
  return images;
}

const std::vector<EdgeImage>& images() {
  static const std::vector<EdgeImage> cut = edge_images();
  return cut;
}

const FeatureTransform& transform() {
  static const FeatureTransform t = [] {
    std::vector<Colorant> colorants = ColorantTable().colorants();
    colorants.push_back({"Bench Green", {0.85f, 0.05f, 1.0f, 0.1f}, true});
    return *prepare_feature_transform(colorants, nullptr);
  }();
  return t;
}

// The edge image as the PDF stores it, from the band of edge image `index` (left, right,
// top, bottom): a side band turned back into image columns (kBand wide, page high, the
// column at the trim innermost), the bottom band's rows turned outermost last. This is what
// the level-9 Flate compresses, and its speed depends on the sample order.
std::vector<std::uint8_t> stored_image(const std::vector<std::uint8_t>& band, std::size_t index,
                                       std::uint32_t width) {
  if (index == 2) return band;
  std::vector<std::uint8_t> image(band.size());
  const std::size_t row_bytes = std::size_t{width} * kInks;
  if (index == 3) {
    for (std::uint32_t j = 0; j < kBand; ++j)
      std::copy_n(band.data() + (kBand - 1 - j) * row_bytes, row_bytes,
                  image.data() + j * row_bytes);
    return image;
  }
  const bool left = index == 0;
  for (std::uint32_t j = 0; j < kBand; ++j) {
    const std::uint32_t row = left ? j : kBand - 1 - j;
    for (std::uint32_t y = 0; y < width; ++y)
      std::copy_n(band.data() + (std::size_t{row} * width + y) * kInks, kInks,
                  image.data() + (std::size_t{y} * kBand + j) * kInks);
  }
  return image;
}

std::size_t compressed_size(const std::vector<std::uint8_t>& image) {
  uLongf size = compressBound(image.size());
  std::vector<Bytef> out(size);
  compress2(out.data(), &size, image.data(), image.size(), 9);
  return size;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

int pool_size(const benchmark::State& state) {
  return state.range(0) > 0 ? static_cast<int>(state.range(0)) : tbb::task_arena::automatic;
}

void BM_BandsMirror(benchmark::State& state) {
  images();
  tbb::task_arena arena(pool_size(state));
  std::size_t bytes = 0;
  for (auto _ : state) {
    arena.execute([&] {
      for (std::size_t k = 0; k < images().size(); ++k) {
        const EdgeImage& e = images()[k];
        const auto band = mirror_band(PixelView{e.ink, kInks, e.width, kContext}, kBand);
        bytes += compressed_size(stored_image(band, k, e.width));
      }
    });
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["threads"] = arena.max_concurrency();
  state.counters["peak_rss_mib"] = peak_rss_mib();
}

void BM_BandsFill(benchmark::State& state) {
  images();
  transform();
  tbb::task_arena arena(pool_size(state));
  std::size_t bytes = 0;
  FillCounts counts;
  for (auto _ : state) {
    arena.execute([&] {
      for (std::size_t k = 0; k < images().size(); ++k) {
        const EdgeImage& e = images()[k];
        auto features = compute_fill_features(transform(), e.width, kContext, e.ink);
        const auto band = fill_band(PixelView{e.ink, kInks, e.width, kContext},
                                    PixelView{*features, 3, e.width, kContext}, kBand,
                                    kBleedFillOptions, &counts);
        bytes += compressed_size(stored_image(band, k, e.width));
      }
    });
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["threads"] = arena.max_concurrency();
  state.counters["peak_rss_mib"] = peak_rss_mib();
  state.counters["candidate_positions"] = static_cast<double>(counts.candidate_positions);
}

void BM_BandDepth(benchmark::State& state) {
  const EdgeImage& top = images()[2];
  const auto band_rows = static_cast<std::uint32_t>(state.range(0));
  auto features = compute_fill_features(transform(), top.width, kContext, top.ink);
  FillCounts counts;
  for (auto _ : state) {
    const auto band = fill_band(PixelView{top.ink, kInks, top.width, kContext},
                                PixelView{*features, 3, top.width, kContext}, band_rows,
                                kBleedFillOptions, &counts);
    benchmark::DoNotOptimize(band.data());
  }
  state.counters["candidate_positions"] = static_cast<double>(counts.candidate_positions);
  state.counters["candidates_tried"] = static_cast<double>(counts.candidates_tried);
  state.counters["narrowed"] = counts.narrowed;
  state.counters["budget_mirrored"] = counts.budget_mirrored;
  state.counters["peak_rss_mib"] = peak_rss_mib();
}

BENCHMARK(BM_BandsMirror)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BandsFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BandDepth)->Arg(2)->Arg(119)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tunsel::fill
