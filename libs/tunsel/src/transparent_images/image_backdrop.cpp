// The inks of the background under one image: the items before it rendered into whole-page
// planes, and the pixels under the image compared with each other.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "raster/affine_ops.h"
#include "tunsel/page_render_input.h"
#include "tunsel/transparent_images.h"

namespace tunsel {
namespace {

// A pixel bound: within 0..4294967295, a value that is not a number giving 0.
std::uint32_t pixel_bound(double v) {
  // Negated so that NaN takes this branch too. Casting NaN or a negative value to unsigned would
  // be undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Gives one value per plane, 0 to 1, when the background is even under the whole image, and
// nothing when it varies or the render fails.
std::optional<std::vector<float>> image_backdrop_inks(const RecordedPage& page,
                                                      const TransparentImage& image, double dpi) {
  std::atomic<bool> pattern_limit{false};  // not reported by the analysis
  RenderOptions options;
  options.dpi = dpi;
  options.tile_size = 256;
  options.antialias = false;
  options.aliasing_threshold = 1;
  options.simulate_overprint = true;
  // The item index ends the render below the image, so that its own inks do not enter the
  // comparison.
  const RenderInput input =
      page_render_input(page, options, pattern_limit, std::nullopt, image.item_index);
  auto rendered = render_bands_transparency(input);
  // Planes past the memory ceiling: no answer rather than a failure.
  if (!rendered) return std::nullopt;
  const PagePlanes& planes = *rendered;
  const std::uint32_t width = planes.width;
  const std::uint32_t height = planes.height;
  const std::size_t inks = planes.planes.size();

  const double s = dpi / 72.0;
  // The offset puts y = `height_pt` exactly on the planes' lower end. For 841.5 pt at 144 dpi, s
  // is 2; planes of 1684 rows would give an offset of 1.
  const Affine device{s, 0, 0, s, 0, height - s * page.height_pt};
  const Affine m = compose(image.transform, device);
  const Rect box = map_rect(Rect{0, 0, double(image.width), double(image.height)}, m);
  // Rounded outwards and cut to the planes. An image wholly off the page leaves the ranges empty.
  const std::uint32_t x0 = pixel_bound(std::floor(box.x0));
  const std::uint32_t y0 = pixel_bound(std::floor(box.y0));
  const std::uint32_t x1 = pixel_bound(std::min(std::ceil(box.x1), double(width)));
  const std::uint32_t y1 = pixel_bound(std::min(std::ceil(box.y1), double(height)));
  const auto inverse = invert(m);

  std::vector<std::uint8_t> reference;
  std::vector<std::uint8_t> here;
  bool found = false;
  if (inverse) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        // Tests the pixel's centre in image coordinates, because the box of a rotated image also
        // covers pixels outside it.
        const Point uv = inverse->apply({x + 0.5, y + 0.5});
        if (!(uv.x >= 0 && uv.x < image.width && uv.y >= 0 && uv.y < image.height)) continue;
        const std::size_t at = std::size_t{y} * width + x;
        if (!found) {
          for (std::size_t k = 0; k < inks; ++k) reference.push_back(planes.planes[k][at]);
          found = true;
          continue;
        }
        for (std::size_t k = 0; k < inks; ++k) {
          // Compared with the first pixel, not the neighbour, so a slow gradient cannot slip
          // through: with 100, 101, 102 the third differs by 2 and ends the search.
          if (std::abs(int{planes.planes[k][at]} - int{reference[k]}) > 1) return std::nullopt;
        }
      }
    }
  }
  // Also reached when the transform has no inverse.
  if (!found) {
    // Smaller than a pixel, or off the page: the pixel under its centre.
    const Point centre = m.apply({image.width / 2.0, image.height / 2.0});
    // A centre off the page is moved to the nearest edge pixel.
    const std::uint32_t x = std::min(pixel_bound(std::trunc(centre.x)), width - 1);
    const std::uint32_t y = std::min(pixel_bound(std::trunc(centre.y)), height - 1);
    return sample_ink_values(planes.planes, width, x, y, 0, inks);
  }
  std::vector<float> out(inks);
  for (std::size_t k = 0; k < inks; ++k) out[k] = reference[k] / 255.0f;
  return out;
}

// Reads `count` planes from `first` on at one pixel; a plane or position that does not exist gives
// 0. `x` must be below `width`, since only the combined index is tested: with width 10, x = 12 in
// row 0 reads row 1.
std::vector<std::uint8_t> sample_ink_bytes(std::span<const std::vector<std::uint8_t>> planes,
                                           std::uint32_t width, std::uint32_t x, std::uint32_t y,
                                           std::size_t first, std::size_t count) {
  std::vector<std::uint8_t> out(count, 0);
  const std::size_t at = std::size_t{y} * width + x;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t k = first + i;
    if (k < planes.size() && at < planes[k].size()) out[i] = planes[k][at];
  }
  return out;
}

// The same sample scaled to 0 to 1: a byte of 51 gives 0.2.
std::vector<float> sample_ink_values(std::span<const std::vector<std::uint8_t>> planes,
                                     std::uint32_t width, std::uint32_t x, std::uint32_t y,
                                     std::size_t first, std::size_t count) {
  const std::vector<std::uint8_t> bytes = sample_ink_bytes(planes, width, x, y, first, count);
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = bytes[i] / 255.0f;
  return out;
}

}  // namespace tunsel
