/*
 * Turns one band of 8-bit ink planes into preview pixels and blends warning colours over them. On
 * the composite path, ink_visibility picks the inks, cmyk_sources resolves them to plane pointers,
 * interleave_cmyk writes four bytes per pixel and cmyk_to_rgb_simple makes colour from those;
 * composite_to_rgb reads the process planes directly when no spot takes part. Planes 0 to 3 are
 * the process inks there, and the size of plane 0 sets the pixel count of a band. The overlays
 * blend into what `out` already holds, so a base image must be written first.
 */
#include "tunsel/preview_pixels.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "preview/spot_fold.h"

namespace tunsel {
namespace {

// Byte positions of red, green and blue in a pixel; the format is chosen once per call and
// the loops below are instantiated per format, so no pixel loop branches on it.
template <PixelFormat F>
struct Layout {
  static constexpr std::size_t bpp = bytes_per_pixel(F);
  static constexpr std::size_t r = F == PixelFormat::Bgra ? 2 : 0;
  static constexpr std::size_t g = 1;
  static constexpr std::size_t b = F == PixelFormat::Bgra ? 0 : 2;
  static void put(std::uint8_t* px, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    px[r] = red;
    px[g] = green;
    px[b] = blue;
    if constexpr (bpp == 4) px[3] = 255;
  }
};

// The layout reaches `fn` as an empty object whose type carries the byte positions. A format value
// outside the three cases runs nothing.
template <typename Fn>
void with_layout(PixelFormat format, Fn&& fn) {
  switch (format) {
    case PixelFormat::Rgb: fn(Layout<PixelFormat::Rgb>{}); break;
    case PixelFormat::Rgba: fn(Layout<PixelFormat::Rgba>{}); break;
    case PixelFormat::Bgra: fn(Layout<PixelFormat::Bgra>{}); break;
  }
}

// out = (in × (255 − v) + c × v + 127) / 255, alpha untouched.
template <typename L>
void blend_colour(std::uint8_t* px, std::uint32_t v, std::uint32_t red, std::uint32_t green,
                  std::uint32_t blue) {
  // `v` must lie in 0..255, or this unsigned subtraction wraps. With in = 100, c = 200 and v = 128
  // the sum is 12700 + 25600 + 127 = 38427, which gives 150; the 127 makes the division round to
  // nearest.
  const std::uint32_t keep = 255 - v;
  px[L::r] = static_cast<std::uint8_t>((px[L::r] * keep + red * v + 127) / 255);
  px[L::g] = static_cast<std::uint8_t>((px[L::g] * keep + green * v + 127) / 255);
  px[L::b] = static_cast<std::uint8_t>((px[L::b] * keep + blue * v + 127) / 255);
}

std::size_t band_pixels(BandPlaneSpan planes) { return planes.empty() ? 0 : planes[0].size(); }

// A plane that is missing or shorter than the band comes back as null and then counts as having no
// ink. The length is tested here once, so the pixel loops can index without a check.
const std::uint8_t* plane_or_null(BandPlaneSpan planes, std::size_t index, std::size_t pixels) {
  if (index >= planes.size() || planes[index].size() < pixels) return nullptr;
  return planes[index].data();
}

}  // namespace

// One index serves as colorant position, plane number and entry in `hidden_inks`, so `colorants`
// must be in plane order. Spots are appended in that order too, and the fold multiplies them in
// it.
InkVisibility ink_visibility(std::span<const Colorant> colorants,
                             std::span<const std::uint16_t> hidden_inks) {
  InkVisibility visibility;
  auto hidden = [&](std::size_t index) {
    return std::find(hidden_inks.begin(), hidden_inks.end(), index) != hidden_inks.end();
  };
  for (std::size_t k = 0; k < 4; ++k) visibility.process_visible[k] = !hidden(k);
  for (std::size_t i = 0; i < colorants.size(); ++i) {
    if (colorants[i].spot != 0 && !hidden(i)) {
      InkVisibility::Spot& spot = visibility.visible_spots.emplace_back();
      spot.plane = i;
      spot.cmyk = colorants[i].cmyk;
      spot.transmission = preview::spot_transmission(spot.cmyk);
    }
  }
  return visibility;
}

// The result points into the plane bytes and into the factor tables of `visibility`, so both must
// outlive it. A hidden or missing process ink keeps its slot as null, while a spot without a
// usable plane is left out, so no spot entry has a null pointer.
CmykSources cmyk_sources(const InkVisibility& visibility, BandPlaneSpan planes) {
  const std::size_t pixels = band_pixels(planes);
  CmykSources sources;
  for (std::size_t k = 0; k < 4; ++k) {
    sources.process[k] = visibility.process_visible[k] ? plane_or_null(planes, k, pixels) : nullptr;
  }
  for (const auto& spot : visibility.visible_spots) {
    if (const std::uint8_t* data = plane_or_null(planes, spot.plane, pixels)) {
      sources.spots.push_back({data, spot.cmyk, spot.transmission.data()});
    }
  }
  return sources;
}

namespace {

// The four process planes side by side become pixels: a 4 × 4 byte transpose, sixteen pixels
// at a time where the vector unit has it.
void interleave_process_run(const std::array<const std::uint8_t*, 4>& process, std::size_t first,
                            std::size_t count, std::uint8_t* out) {
  const std::uint8_t* c = process[0] + first;
  const std::uint8_t* m = process[1] + first;
  const std::uint8_t* y = process[2] + first;
  const std::uint8_t* k = process[3] + first;
  std::size_t j = 0;
#if defined(__SSE2__)
  // Runs only while sixteen pixels remain, so no load or store passes the end of the run; the
  // scalar loop takes the rest, or the whole run without SSE2.
  for (; j + 16 <= count; j += 16) {
    const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j));
    const __m128i vm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + j));
    const __m128i vy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j));
    const __m128i vk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + j));
    // Bytes first pair up as C0 M0 C1 M1 and Y0 K0 Y1 K1, then the 16-bit pairs join as C0 M0 Y0
    // K0. The low halves give pixels 0 to 7 and the high halves 8 to 15, which sets the order of
    // the stores.
    const __m128i cm_lo = _mm_unpacklo_epi8(vc, vm);
    const __m128i cm_hi = _mm_unpackhi_epi8(vc, vm);
    const __m128i yk_lo = _mm_unpacklo_epi8(vy, vk);
    const __m128i yk_hi = _mm_unpackhi_epi8(vy, vk);
    auto* dst = reinterpret_cast<__m128i*>(out + j * 4);
    _mm_storeu_si128(dst + 0, _mm_unpacklo_epi16(cm_lo, yk_lo));
    _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(cm_lo, yk_lo));
    _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(cm_hi, yk_hi));
    _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(cm_hi, yk_hi));
  }
#endif
  for (; j < count; ++j) {
    out[j * 4 + 0] = c[j];
    out[j * 4 + 1] = m[j];
    out[j * 4 + 2] = y[j];
    out[j * 4 + 3] = k[j];
  }
}

#if defined(__SSE2__)
// Whether the 64 bytes at p and at q differ: long equal stretches are passed a test per 64
// bytes, and the 16-byte steps then find where they end.
bool differ64(const std::uint8_t* p, const std::uint8_t* q) {
  __m128i x = _mm_setzero_si128();
  for (int k = 0; k < 64; k += 16) {
    x = _mm_or_si128(x, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k))));
  }
  // XOR left zero where bytes agree and OR gathered the four blocks, so a mask of 0xFFFF means
  // that all 64 pairs are equal.
  return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) != 0xFFFF;
}
#endif

// The first i below `n` where a[i] != b[i], or `n`.
std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  while (i + 64 <= n && !differ64(a + i, b + i)) i += 64;
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const unsigned differ =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb))) & 0xFFFFu;
    // Bit b of `differ` stands for byte i + b: i = 64 and differ = 0b1000 give 67. The zero test
    // is needed because __builtin_ctz is undefined for 0.
    if (differ != 0) return i + static_cast<std::size_t>(__builtin_ctz(differ));
  }
#endif
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last i in [from, n) where a[i] != b[i], or `from` when there is none.
std::size_t end_of_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from,
                              std::size_t n) {
  std::size_t i = n;
#if defined(__SSE2__)
  while (i >= from + 64 && !differ64(a + i - 64, b + i - 64)) i -= 64;
  while (i >= from + 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i - 16));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 16));
    const unsigned differ =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb))) & 0xFFFFu;
    // A 16-bit mask has at least 16 leading zeros in a 32-bit word; the surplus counts the equal
    // bytes at the top of the block. With i = 48 and bit 13 highest, __builtin_clz gives 18 and
    // the result is 46, one past byte 45.
    if (differ != 0) return i - static_cast<std::size_t>(__builtin_clz(differ) - 16);
    i -= 16;
  }
#endif
  while (i > from && a[i - 1] == b[i - 1]) --i;
  return i;
}

}  // namespace

void interleave_cmyk_run(const CmykSources& sources, std::size_t first, std::size_t count,
                         std::uint8_t* out) {
  const auto& process = sources.process;
  if (sources.spots.size() == 0) {
    if (process[0] && process[1] && process[2] && process[3]) {
      interleave_process_run(process, first, count, out);
      return;
    }
    // With an ink absent, each channel is written on its own, every fourth byte. An absent channel
    // still has to be set to 0, since `out` may be a reused buffer with older bytes.
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint8_t* src = process[k] != nullptr ? process[k] + first : nullptr;
      for (std::size_t j = 0; j < count; ++j) out[j * 4 + k] = src != nullptr ? src[j] : 0;
    }
    return;
  }
  preview::fold_spots(sources, first, count, out);
}

// On entry `out` must hold the finished bytes of the row above, made from the same sources.
// `first` must be at least `width`, because each plane is also read one row back. The result is a
// half-open range of pixel columns.
RowChange interleave_cmyk_row_below(const CmykSources& sources, std::size_t first,
                                    std::size_t width, std::uint8_t* out) {
  // Outside the pixels where some source differs from the row above, `out` already holds
  // this row's bytes: only that span is made. Each plane is scanned only outside the span
  // that the planes before it already opened.
  std::size_t lo = width;
  std::size_t hi = 0;
  const auto widen = [&](const std::uint8_t* plane) {
    const std::uint8_t* now = plane + first;
    const std::uint8_t* above = now - width;
    // The search stops at `lo`, since a later difference cannot move the start of the span.
    // Getting `lo` back means that nothing differs before it.
    const std::size_t from = first_difference(now, above, lo);
    if (from == lo) {
      if (lo == width) return;  // this plane's row equals the one above
    } else {
      lo = from;
    }
    // Anything below the larger of `hi` and `lo` needs no second look. At width 10, a first plane
    // that differs in 3 to 5 gives the span 3 to 6; a second that differs only at 7 keeps 3 and
    // moves the end to 8.
    hi = std::max(hi, end_of_difference(now, above, std::max(hi, lo), width));
  };
  for (const std::uint8_t* plane : sources.process) {
    if (plane != nullptr) widen(plane);
  }
  for (const CmykSources::Spot& spot : sources.spots.span()) widen(spot.data);
  if (lo >= hi) return {};
  interleave_cmyk_run(sources, first + lo, hi - lo, out + lo * 4);
  return {lo, hi};
}

void interleave_cmyk(const InkVisibility& visibility, BandPlaneSpan planes,
                     std::vector<std::uint8_t>& out) {
  const std::size_t pixels = band_pixels(planes);
  // Resizing does not clear a reused buffer; the runs below write each of the pixels × 4 bytes.
  out.resize(pixels * 4);
  const CmykSources sources = cmyk_sources(visibility, planes);
  std::uint8_t* dst = out.data();
  // Without spots the work is only moving bytes, so it stays on the calling thread; the costlier
  // float fold is split up.
  if (sources.spots.size() == 0) {
    interleave_cmyk_run(sources, 0, pixels, dst);
    return;
  }
  // Each pixel is independent and written by one worker only.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, 4096),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      interleave_cmyk_run(sources, range.begin(), range.size(),
                                          dst + range.begin() * 4);
                    });
}

void interleave_cmyk_planes(std::span<const Colorant> colorants, BandPlaneSpan planes,
                            std::span<const std::uint16_t> hidden_inks,
                            std::vector<std::uint8_t>& out) {
  // The temporary visibility lives until the call returns, which the table pointers held in
  // CmykSources depend on.
  interleave_cmyk(ink_visibility(colorants, hidden_inks), planes, out);
}

void interleave_cmyk_planes_default(std::span<const Colorant> colorants, BandPlaneSpan planes,
                                    std::vector<std::uint8_t>& out) {
  interleave_cmyk_planes(colorants, planes, {}, out);
}

void cmyk_to_rgb_simple(std::span<const std::uint8_t> cmyk, std::span<std::uint8_t> out,
                        PixelFormat format) {
  with_layout(format, [&]<typename L>(L) {
    // The shorter side decides, counted in whole pixels, so leftover bytes of either buffer are
    // neither read nor written.
    const std::size_t n = std::min(out.size() / L::bpp, cmyk.size() / 4);
    const std::uint8_t* src = cmyk.data();
    std::uint8_t* dst = out.data();
    for (std::size_t j = 0; j < n; ++j, src += 4, dst += L::bpp) {
      L::put(dst, mix_with_black(src[0], src[3]), mix_with_black(src[1], src[3]),
             mix_with_black(src[2], src[3]));
    }
  });
}

// Applies the same mix as cmyk_to_rgb_simple but needs no CMYK buffer. Spot planes are ignored, so
// it suits only views without visible spots.
void composite_to_rgb(BandPlaneSpan planes, const std::array<bool, 4>& process_visible,
                      std::span<std::uint8_t> out, PixelFormat format) {
  const std::size_t pixels = band_pixels(planes);
  std::array<const std::uint8_t*, 4> src{};
  for (std::size_t k = 0; k < 4; ++k) {
    src[k] = process_visible[k] ? plane_or_null(planes, k, pixels) : nullptr;
  }
  with_layout(format, [&]<typename L>(L) {
    const std::size_t n = std::min(out.size() / L::bpp, pixels);
    std::uint8_t* dst = out.data();
    auto at = [&](std::size_t k, std::size_t j) -> std::uint32_t {
      return src[k] != nullptr ? src[k][j] : 0u;
    };
    for (std::size_t j = 0; j < n; ++j, dst += L::bpp) {
      const std::uint32_t k = at(3, j);
      L::put(dst, mix_with_black(at(0, j), k), mix_with_black(at(1, j), k),
             mix_with_black(at(2, j), k));
    }
  });
}

void plane_to_rgb(std::span<const std::uint8_t> plane, std::span<std::uint8_t> out,
                  PixelFormat format) {
  with_layout(format, [&]<typename L>(L) {
    const std::size_t n = std::min(out.size() / L::bpp, plane.size());
    std::uint8_t* dst = out.data();
    for (std::size_t j = 0; j < n; ++j, dst += L::bpp) {
      const auto g = static_cast<std::uint8_t>(255 - plane[j]);
      L::put(dst, g, g, g);
    }
  });
}

void sum_band_total_ink(BandPlaneSpan planes, std::span<const std::size_t> plane_indices,
                        std::vector<std::uint32_t>& totals) {
  const std::size_t pixels = band_pixels(planes);
  totals.assign(pixels, 0);
  std::uint32_t* dst = totals.data();
  for (std::size_t index : plane_indices) {
    if (index >= planes.size()) continue;
    // Unlike with plane_or_null, a short plane still counts here for the pixels it has. An index
    // listed twice is added twice.
    const std::size_t n = std::min(pixels, planes[index].size());
    const std::uint8_t* src = planes[index].data();
    for (std::size_t j = 0; j < n; ++j) dst[j] += src[j];
  }
}

void total_ink_to_rgb(std::span<const std::uint32_t> totals, std::uint32_t limit,
                      std::span<std::uint8_t> out, PixelFormat format, PreviewStats& stats) {
  // At least 1, so that a limit of 0 does not divide by zero; a total of 0 is then still white.
  const std::uint64_t divisor = std::max<std::uint32_t>(limit, 1);
  with_layout(format, [&]<typename L>(L) {
    const std::size_t n = std::min(out.size() / L::bpp, totals.size());
    std::uint8_t* dst = out.data();
    // Starts from the value in `stats`, so the maximum carries over from band to band, as the
    // added count does.
    std::uint32_t largest = stats.max_total_ink;
    std::uint64_t over = 0;
    for (std::size_t j = 0; j < n; ++j, dst += L::bpp) {
      const std::uint32_t t = totals[j];
      largest = std::max(largest, t);
      if (t > limit) {
        ++over;
        L::put(dst, 255, 40, 40);
      } else {
        // Grey falls from 255 without ink to 0 at the limit: limit 300 and t = 150 give 127 and so
        // grey 128. The product is taken in 64 bits because a large total × 255 can exceed 32.
        const auto g = static_cast<std::uint8_t>(255 - std::uint64_t{t} * 255 / divisor);
        L::put(dst, g, g, g);
      }
    }
    stats.max_total_ink = largest;
    stats.over_limit_pixels += over;
  });
}

std::uint64_t overlay_rich_black(BandPlaneSpan planes, std::uint8_t cutoff,
                                 std::span<std::uint8_t> out, PixelFormat format,
                                 const BandPosition& position) {
  const std::size_t pixels = band_pixels(planes);
  if (planes.size() < 4 || position.width == 0) return 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (planes[k].size() < pixels) return 0;
  }
  // A cutoff of 0 would also mark coloured pixels that hold no black at all.
  const std::uint8_t least = std::max<std::uint8_t>(cutoff, 1);
  const std::uint8_t* c = planes[0].data();
  const std::uint8_t* m = planes[1].data();
  const std::uint8_t* y = planes[2].data();
  const std::uint8_t* k = planes[3].data();
  std::uint64_t marked = 0;
  with_layout(format, [&]<typename L>(L) {
    const std::size_t n = std::min(out.size() / L::bpp, pixels);
    // Rounds up so that an incomplete last row is visited: 25 pixels at width 10 make 3 rows, the
    // last ending at 25.
    const std::size_t rows = (n + position.width - 1) / position.width;
    for (std::size_t row = 0; row < rows; ++row) {
      // The stripe weight is taken at page coordinates, not band rows, so the pattern does not
      // restart with each band.
      const std::uint64_t page_y = std::uint64_t{position.origin_y} + position.first_row + row;
      const std::size_t begin = row * position.width;
      const std::size_t end = std::min(n, begin + position.width);
      for (std::size_t j = begin; j < end; ++j) {
        if (k[j] < least || (c[j] | m[j] | y[j]) == 0) continue;
        ++marked;
        const std::uint64_t page_x = std::uint64_t{position.origin_x} + (j - begin);
        blend_colour<L>(out.data() + j * L::bpp, stripe_weight(page_x, page_y), 0, 200, 90);
      }
    }
  });
  return marked;
}

void overlay_warnings(BandPlaneSpan planes, bool overprint, bool white_overprint,
                      std::span<std::uint8_t> out, PixelFormat format, const BandPosition& position,
                      PreviewStats& stats) {
  const std::size_t pixels = band_pixels(planes);
  if (position.width == 0) return;
  const std::uint8_t* marks = overprint ? plane_or_null(planes, 0, pixels) : nullptr;
  const std::uint8_t* whites = white_overprint ? plane_or_null(planes, 1, pixels) : nullptr;
  if (marks == nullptr && whites == nullptr) return;
  with_layout(format, [&]<typename L>(L) {
    const std::size_t n = std::min(out.size() / L::bpp, pixels);
    const std::size_t rows = (n + position.width - 1) / position.width;
    std::uint64_t marked = 0;
    std::uint64_t marked_white = 0;
    for (std::size_t row = 0; row < rows; ++row) {
      const std::uint64_t page_y = std::uint64_t{position.origin_y} + position.first_row + row;
      const std::size_t begin = row * position.width;
      const std::size_t end = std::min(n, begin + position.width);
      for (std::size_t j = begin; j < end; ++j) {
        const std::uint32_t cov0 = marks != nullptr ? marks[j] : 0u;
        const std::uint32_t cov1 = whites != nullptr ? whites[j] : 0u;
        if ((cov0 | cov1) == 0) continue;
        const std::uint64_t page_x = std::uint64_t{position.origin_x} + (j - begin);
        const std::uint32_t w = stripe_weight(page_x, page_y);
        std::uint8_t* px = out.data() + j * L::bpp;
        if (cov0 > 0) {
          // Coverage scales the stripe weight: cov0 = 128 with w = 100 gives 50. Blending is done
          // for any coverage above 0, while the statistics count only pixels with coverage of 128
          // or more.
          blend_colour<L>(px, cov0 * w / 255, 0, 120, 255);
          marked += cov0 >= 128 ? 1u : 0u;
        }
        if (cov1 > 0) {
          // Blends over the result of the first tint, so a pixel with both coverages can be
          // counted in both statistics.
          blend_colour<L>(px, cov1 * w / 255, 255, 0, 200);
          marked_white += cov1 >= 128 ? 1u : 0u;
        }
      }
    }
    stats.overprint_pixels += marked;
    stats.white_overprint_pixels += marked_white;
  });
}

}  // namespace tunsel
