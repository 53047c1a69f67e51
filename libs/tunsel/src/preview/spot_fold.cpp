/*
 * Folds process inks and visible spots into C, M, Y, K bytes by multiplying light transmissions.
 * fold_spots picks a form on its first call and hands each run to it; pixels left over by the
 * 128-bit form go to the scalar reference. Since one run can mix forms and the bytes must agree, a
 * change to an arithmetic step or its order has to be made in all of them together.
 */
#include "preview/spot_fold.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tunsel::preview {
namespace {

// Amount to byte for the folded spot values: trunc(min(1, max(0, v)) × 255 + 0.5).
std::uint8_t fold_byte(float ink) {
  // NaN becomes 0, since std::max(0, NaN) returns its first argument. An ink of 0.5 gives 127.5 +
  // 0.5 and so byte 128.
  const float clamped = std::min(1.0f, std::max(0.0f, ink));
  return static_cast<std::uint8_t>(std::min(255.0f, clamped * 255.0f + 0.5f));
}

// 1 − v / 255 for every byte, the same float the reference computes per pixel.
const std::array<float, 256>& process_transmission() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (std::size_t v = 0; v < 256; ++v) t[v] = 1.0f - static_cast<float>(v) / 255.0f;
    return t;
  }();
  return table;
}

}  // namespace

std::vector<std::array<float, 4>> spot_transmission(const std::array<float, 4>& cmyk) {
  std::vector<std::array<float, 4>> table(256);
  for (std::size_t v = 0; v < 256; ++v) {
    const float amount = static_cast<float>(v) / 255.0f;
    // Uses the same operations in the same order as the reference, so that a looked-up factor is
    // the identical float.
    for (std::size_t k = 0; k < 4; ++k) table[v][k] = 1.0f - amount * cmyk[k];
  }
  return table;
}

void fold_spots_reference(const CmykSources& sources, std::size_t first, std::size_t count,
                          std::uint8_t* out) {
  const auto& process = sources.process;
  const std::span<const CmykSources::Spot> spots = sources.spots.span();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t j = first + i;
    std::array<float, 4> h;
    for (std::size_t k = 0; k < 4; ++k) {
      h[k] = process[k] != nullptr ? 1.0f - process[k][j] / 255.0f : 1.0f;
    }
    for (const CmykSources::Spot& spot : spots) {
      const float amount = spot.data[j] / 255.0f;
      // A process cyan of 51 starts at 0.8; a full spot with a cyan equivalent of 0.5 halves that
      // to 0.4, and 1 − 0.4 becomes byte 153.
      for (std::size_t k = 0; k < 4; ++k) h[k] = h[k] * (1.0f - amount * spot.cmyk[k]);
    }
    for (std::size_t k = 0; k < 4; ++k) out[i * 4 + k] = fold_byte(1.0f - h[k]);
  }
}

void fold_spots_sse2(const CmykSources& sources, std::size_t first, std::size_t count,
                     std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const auto& process = sources.process;
  const std::span<const CmykSources::Spot> spots = sources.spots.span();
  const float* table = process_transmission().data();
  const auto lookup = [&](std::size_t k, std::size_t j) {
    return process[k] != nullptr ? table[process[k][j]] : 1.0f;
  };
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps();
  const __m128 scale = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  // Operand order keeps std::max(0, v) and std::min(1, v) of the reference, NaN included.
  const auto fold = [&](__m128 h) {
    const __m128 ink = _mm_sub_ps(one, h);
    const __m128 clamped = _mm_min_ps(_mm_max_ps(ink, zero), one);
    return _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(clamped, scale), half), scale));
  };
  const auto pixel = [&](std::size_t j) {
    __m128 h = _mm_setr_ps(lookup(0, j), lookup(1, j), lookup(2, j), lookup(3, j));
    for (const CmykSources::Spot& spot : spots) {
      h = _mm_mul_ps(h, _mm_loadu_ps(spot.transmission[spot.data[j]].data()));
    }
    return fold(h);
  };
  for (; i + 4 <= count; i += 4) {
    const std::size_t j = first + i;
    // Each pixel is already in C M Y K order, so narrowing to 16 and then 8 bits keeps it; the
    // values lie in 0..255, so saturation changes none.
    const __m128i p01 = _mm_packs_epi32(pixel(j), pixel(j + 1));
    const __m128i p23 = _mm_packs_epi32(pixel(j + 2), pixel(j + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(p01, p23));
  }
#endif
  // Takes the last 1 to 3 pixels, or the full run in a build without SSE2.
  if (i < count) fold_spots_reference(sources, first + i, count - i, out + i * 4);
}

namespace {

using FoldForm = void (*)(const CmykSources&, std::size_t, std::size_t, std::uint8_t*);

FoldForm widest_fold() {
#if defined(__x86_64__) || defined(__i386__)
  // Both tests are needed: the build must contain the form and the processor must be able to run
  // it.
  if (fold_spots_avx2_available() && __builtin_cpu_supports("avx2")) return fold_spots_avx2;
#endif
  return fold_spots_sse2;
}

}  // namespace

void fold_spots(const CmykSources& sources, std::size_t first, std::size_t count,
                std::uint8_t* out) {
  // A static local is initialised once, even when several workers make the first call together.
  static const FoldForm form = widest_fold();
  form(sources, first, count, out);
}

}  // namespace tunsel::preview
