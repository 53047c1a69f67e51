// An image composited onto a solid CMYK colour: the opaque samples that replace a transparent
// image on one solid background, and the hard mask of its fully transparent pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tunsel/transparent_images.h"

namespace tunsel::pdf {

struct PreblendedImage {
  std::vector<std::uint8_t> cmyk;  // width × height × 4, C M Y K per pixel, rows from the top
  std::vector<std::uint8_t> mask;  // 1 bit per pixel, rows on byte boundaries, 1 = not painted
  std::uint64_t transparent_pixels = 0;  // pixels whose alpha is 0
};

// v = sample / 255 × a + background × (1 − a) per process ink, a the alpha at the pixel (the
// nearest sample of the alpha grid; 1 without one), in single precision and clamped; a pixel
// whose alpha byte is 0 sets its mask bit. `image` must hold four samples per pixel.
PreblendedImage preblend_on_background(const ImageItemSamples& image,
                                       const std::array<float, 4>& background);

}  // namespace tunsel::pdf
