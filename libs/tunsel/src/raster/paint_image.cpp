#include "raster/paint_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "raster/affine_ops.h"
#include "raster/leaf_paint.h"
#include "raster/tile_renderer.h"

namespace tunsel {
namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// The sample index of coordinate `u` on a grid of `n` samples: edges repeat outward.
inline std::uint32_t sample_index(double u, std::uint32_t n) {
  const double f = std::floor(u);
  if (!(f > 0)) return 0;  // NaN too
  return f >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::uint32_t>(f);
}

// Tile pixel → image space of the shape, none when the image matrix is singular.
std::optional<Affine> pixel_to_image(const ImageRectShape& shape, const Affine& device) {
  return invert(compose(shape.transform, device));
}

}  // namespace

void paint_image_item(TileRenderer& r, const DisplayItem& item, const ImagePaint& image,
                      const std::uint8_t* coverage, const std::uint8_t* soft_mask,
                      const PixelRect& rect, const Affine& device, float alpha) {
  const auto* shape = std::get_if<ImageRectShape>(&item.shape);
  if (shape == nullptr || image.width == 0 || image.height == 0) return;
  const auto inverse = pixel_to_image(*shape, device);
  if (!inverse) return;
  const bool every = image.inks.set.is_every();
  const std::size_t channels = image.inks.set.bytes_per_pixel();
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (channels == 0 || image.inks.bytes.size() < pixels * channels) return;
  const ImageAlpha* own_alpha =
      image.alpha && image.alpha->width > 0 && image.alpha->height > 0 &&
              image.alpha->bytes.size() >= std::size_t{image.alpha->width} * image.alpha->height
          ? &*image.alpha
          : nullptr;

  const std::size_t n = r.ink_count();
  std::vector<float>& amounts = r.ink_amounts();
  std::vector<std::uint16_t>& list = r.ink_list();
  list.clear();
  std::span<const std::uint16_t> colorants;
  if (!every) {
    colorants = image.inks.set.indices();
    for (std::uint16_t k : colorants)
      if (k < n) list.push_back(k);
  }
  InkSelection selection;
  if (every) {
    selection.mode = InkSelection::Every;
  } else {
    selection.mode = item_knocks_out(item, r.simulate_overprint()) ? InkSelection::Knockout
                                                                   : InkSelection::Overprint;
    selection.amounts = amounts;
    selection.inks = list;
  }
  const bool ais = item.alpha_is_shape;
  const bool knockout_group = r.in_knockout_group();
  const std::uint32_t side = r.side();
  const double sx = own_alpha ? static_cast<double>(own_alpha->width) / image.width : 0;
  const double sy = own_alpha ? static_cast<double>(own_alpha->height) / image.height : 0;

  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      if (coverage[p] == 0) continue;
      const Point uv = inverse->apply({x + 0.5, y + 0.5});
      const std::uint32_t su = sample_index(uv.x, image.width);
      const std::uint32_t sv = sample_index(uv.y, image.height);
      const float c = coverage[p] * kByteScale;
      float a = soft_mask ? (soft_mask[p] * kByteScale) * (c * alpha) : c * alpha;
      if (own_alpha) {
        const std::uint32_t mu = sample_index(uv.x * sx, own_alpha->width);
        const std::uint32_t mv = sample_index(uv.y * sy, own_alpha->height);
        a *= own_alpha->bytes[std::size_t{mv} * own_alpha->width + mu] / 255.0f;
      }
      // A fully masked-out pixel still knocks out earlier elements of a knockout group by
      // its shape; anywhere else it changes nothing.
      if (!(a > 0.0f) && !knockout_group) continue;
      const std::uint8_t* sample =
          image.inks.bytes.data() + (std::size_t{su} + std::size_t{sv} * image.width) * channels;
      if (every) {
        selection.amount = sample[0] / 255.0f;
      } else {
        std::fill(amounts.begin(), amounts.end(), 0.0f);
        for (std::size_t i = 0; i < colorants.size(); ++i) {
          if (colorants[i] < n) amounts[colorants[i]] = sample[i] / 255.0f;
        }
      }
      r.composite_item(p, c, a, selection, std::to_underlying(item.blend_mode), ais);
    }
  }
}

void map_image_samples(std::uint32_t side, std::uint8_t* coverage, const StencilMask& mask,
                       const ItemShape& shape, const Affine& device, const PixelRect& rect) {
  const auto* image = std::get_if<ImageRectShape>(&shape);
  if (image == nullptr || image->width == 0 || image->height == 0) return;
  if (mask.width == 0 || mask.height == 0 ||
      mask.bytes.size() < std::size_t{mask.width} * mask.height) {
    return;
  }
  const auto inverse = pixel_to_image(*image, device);
  if (!inverse) return;
  const double sx = static_cast<double>(mask.width) / image->width;
  const double sy = static_cast<double>(mask.height) / image->height;
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      std::uint8_t& k = coverage[std::size_t{y} * side + x];
      if (k == 0) continue;
      const Point uv = inverse->apply({x + 0.5, y + 0.5});
      const std::uint32_t mu = sample_index(uv.x * sx, mask.width);
      const std::uint32_t mv = sample_index(uv.y * sy, mask.height);
      const unsigned sample = mask.bytes[std::size_t{mv} * mask.width + mu];
      k = static_cast<std::uint8_t>((k * sample + 127) / 255);
    }
  }
}

void paint_stencil_item(TileRenderer& r, const DisplayItem& item, const StencilPaint& stencil,
                        const std::uint8_t* coverage, const std::uint8_t* soft_mask,
                        const PixelRect& rect, const Affine& device, float alpha) {
  if (!stencil.mask) return;
  std::vector<std::uint8_t> masked = r.take_coverage_buffer();
  const std::uint32_t side = r.side();
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    const std::size_t row = std::size_t{y} * side;
    std::memcpy(masked.data() + row + rect.x0, coverage + row + rect.x0, rect.x1 - rect.x0);
  }
  map_image_samples(side, masked.data(), *stencil.mask, item.shape, device, rect);

  DisplayItem substitute;
  substitute.bbox = item.bbox;
  substitute.blend_mode = item.blend_mode;
  substitute.alpha_is_shape = item.alpha_is_shape;
  substitute.color_family = item.color_family;
  substitute.knockout = item_knocks_out(item, r.simulate_overprint());
  substitute.opacity = 1;
  substitute.shape = FillShape{};
  paint_leaf_item(r, substitute, stencil.paint, masked.data(), soft_mask, rect, device, alpha);
  r.return_coverage_buffer(std::move(masked));
}

}  // namespace tunsel
