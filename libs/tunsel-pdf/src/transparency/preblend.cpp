/*
 * Blends a four-component, eight-bit image onto one constant background, weighting each pixel by
 * its alpha, and sets a bit in a one-bit mask wherever alpha is 0, so that callers can still tell
 * those pixels apart.
 */
#include "tunsel-pdf/transparency/preblend.h"

#include <cmath>
#include <cstddef>

namespace tunsel::pdf {

PreblendedImage preblend_on_background(const ImageItemSamples& image,
                                       const std::array<float, 4>& background) {
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  // Each mask row starts on a byte boundary: 10 pixels take 2 bytes.
  const std::size_t row_bytes = (w + 7) / 8;
  PreblendedImage out;
  out.cmyk.resize(w * h * 4);
  out.mask.assign(row_bytes * h, 0);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t alpha = transparency_map_sample(image, static_cast<std::uint32_t>(x),
                                                         static_cast<std::uint32_t>(y));
      const float a = static_cast<float>(alpha) / 255.0f;
      const std::size_t pixel = (y * w + x) * 4;
      for (std::size_t k = 0; k < 4; ++k) {
        float v =
            static_cast<float>(image.samples[pixel + k]) / 255.0f * a + background[k] * (1.0f - a);
        if (!(v > 0.0f)) v = 0.0f;  // negative or NaN
        if (v > 1.0f) v = 1.0f;
        // The cast truncates, so 0.5 is added to round: v = 0.5 gives 128.
        const float scaled = std::fmin(v * 255.0f + 0.5f, 255.0f);
        out.cmyk[pixel + k] = static_cast<std::uint8_t>(scaled);
      }
      if (alpha == 0) {
        // The high bit is the leftmost pixel: x = 10 sets 0x20 in the row's second byte.
        out.mask[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        ++out.transparent_pixels;
      }
    }
  }
  return out;
}

}  // namespace tunsel::pdf
