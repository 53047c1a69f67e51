// Built with -mavx2 and without fused multiply-add (see the library's build file): called only
// where the processor reports AVX2.
#include "preview/spot_fold.h"

#if defined(__AVX2__)
#include <cstring>

#include <immintrin.h>

namespace tunsel::preview {
namespace {

// Eight plate bytes as floats.
__m256 load_bytes(const std::uint8_t* data) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
}

}  // namespace

bool fold_spots_avx2_available() { return true; }

// Channel by channel over eight pixels: the same divisions, multiplies and subtractions as
// the scalar fold in the same order, so each lane holds the scalar value; only the final
// bytes are regrouped into pixels.
void fold_spots_avx2(const CmykSources& sources, std::size_t first, std::size_t count,
                     std::uint8_t* out) {
  const auto& process = sources.process;
  const std::span<const CmykSources::Spot> spots = sources.spots.span();
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 scale = _mm256_set1_ps(255.0f);
  const __m256 half = _mm256_set1_ps(0.5f);
  // Per lane of 16 bytes: C0-3 M0-3 Y0-3 K0-3 becomes C0 M0 Y0 K0 C1 ...
  const __m256i to_pixels = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const auto start = [&](std::size_t k, std::size_t j) {
    return process[k] != nullptr
               ? _mm256_sub_ps(one, _mm256_div_ps(load_bytes(process[k] + j), scale))
               : one;
  };
  // Operand order keeps std::max(0, v) and std::min(1, v) of the reference, NaN included.
  const auto fold = [&](__m256 h) {
    const __m256 ink = _mm256_sub_ps(one, h);
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(ink, zero), one);
    return _mm256_cvttps_epi32(
        _mm256_min_ps(_mm256_add_ps(_mm256_mul_ps(clamped, scale), half), scale));
  };
  std::size_t i = 0;
  // The four channels in named vectors rather than an array, so that they stay in registers.
  // Eight bytes of a plane at `j` equal those of the eight pixels before.
  const auto repeats = [](const std::uint8_t* plane, std::size_t j) {
    std::uint64_t now, before;
    std::memcpy(&now, plane + j, 8);
    std::memcpy(&before, plane + j - 8, 8);
    return now == before;
  };
  for (; i + 8 <= count; i += 8) {
    const std::size_t j = first + i;
    // Eight pixels whose plates hold what the eight before held fold to the same bytes: flat
    // areas and the empty page around the artwork cost a comparison instead of a fold.
    if (i >= 8) {
      bool same = true;
      for (std::size_t k = 0; k < 4 && same; ++k) {
        same = process[k] == nullptr || repeats(process[k], j);
      }
      for (std::size_t s = 0; s < spots.size() && same; ++s) same = repeats(spots[s].data, j);
      if (same) {
        std::memcpy(out + i * 4, out + (i - 8) * 4, 32);
        continue;
      }
    }
    __m256 c = start(0, j);
    __m256 m = start(1, j);
    __m256 y = start(2, j);
    __m256 k = start(3, j);
    for (const CmykSources::Spot& spot : spots) {
      const __m256 amount = _mm256_div_ps(load_bytes(spot.data + j), scale);
      const auto factor = [&](std::size_t channel) {
        return _mm256_sub_ps(one, _mm256_mul_ps(amount, _mm256_set1_ps(spot.cmyk[channel])));
      };
      c = _mm256_mul_ps(c, factor(0));
      m = _mm256_mul_ps(m, factor(1));
      y = _mm256_mul_ps(y, factor(2));
      k = _mm256_mul_ps(k, factor(3));
    }
    // Per 128-bit lane (pixels 0-3, then 4-7): C M as 16-bit, Y K as 16-bit, then all bytes.
    const __m256i cm = _mm256_packs_epi32(fold(c), fold(m));
    const __m256i yk = _mm256_packs_epi32(fold(y), fold(k));
    const __m256i planar = _mm256_packus_epi16(cm, yk);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4),
                        _mm256_shuffle_epi8(planar, to_pixels));
  }
  if (i < count) fold_spots_sse2(sources, first + i, count - i, out + i * 4);
}

}  // namespace tunsel::preview

#else

namespace tunsel::preview {

bool fold_spots_avx2_available() { return false; }

void fold_spots_avx2(const CmykSources& sources, std::size_t first, std::size_t count,
                     std::uint8_t* out) {
  fold_spots_sse2(sources, first, count, out);
}

}  // namespace tunsel::preview

#endif
