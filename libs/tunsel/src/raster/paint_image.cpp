#include "raster/paint_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "raster/affine_ops.h"
#include "raster/group_composite.h"
#include "raster/leaf_paint.h"
#include "raster/pixel_compositor.h"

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

// What every pixel of one image item reads, worked out before the first.
struct ImageLoop {
  const ImagePaint* image = nullptr;
  const ImageAlpha* own_alpha = nullptr;  // checked to hold width × height bytes
  Affine to_image;                        // tile pixel → image sample space
  double alpha_sx = 0, alpha_sy = 0;      // image samples → own-alpha samples
  std::size_t channels = 0;
  std::span<const std::uint16_t> colorants;  // per channel, when not every colorant
  std::size_t ink_count = 0;
  std::span<float> amounts;  // the selection's per-ink amounts
  std::uint32_t side = 0;
  bool knockout_group = false;
  PixelCompositor composite;
};

// The pixels of the leaf's rectangle with coverage, in rows, for one combination of the
// image's own alpha, every colorant or selected inks, soft mask and alpha-is-shape.
template <bool kOwnAlpha, bool kEvery, bool kSoftMask, bool kAlphaIsShape>
void paint_image_pixels(const ImageLoop& loop, const LeafPaint& leaf, InkSelection& selection) {
  const ImagePaint& image = *loop.image;
  const std::uint8_t* coverage = leaf.coverage;
  const std::uint8_t* soft_mask = leaf.soft_mask;
  const PixelRect& rect = leaf.rect;
  const float alpha = leaf.alpha;
  const std::uint8_t* samples = image.inks.bytes.data();
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * loop.side + x;
      if (coverage[p] == 0) continue;
      const Point uv = loop.to_image.apply({x + 0.5, y + 0.5});
      const std::uint32_t su = sample_index(uv.x, image.width);
      const std::uint32_t sv = sample_index(uv.y, image.height);
      const float c = coverage[p] * kByteScale;
      float a;
      if constexpr (kSoftMask) {
        a = (soft_mask[p] * kByteScale) * (c * alpha);
      } else {
        a = c * alpha;
      }
      if constexpr (kOwnAlpha) {
        const ImageAlpha& own = *loop.own_alpha;
        const std::uint32_t mu = sample_index(uv.x * loop.alpha_sx, own.width);
        const std::uint32_t mv = sample_index(uv.y * loop.alpha_sy, own.height);
        a *= own.bytes[std::size_t{mv} * own.width + mu] / 255.0f;
      }
      // A fully masked-out pixel still knocks out earlier elements of a knockout group by
      // its shape; anywhere else it changes nothing.
      if (!(a > 0.0f) && !loop.knockout_group) continue;
      const std::uint8_t* sample =
          samples + (std::size_t{su} + std::size_t{sv} * image.width) * loop.channels;
      if constexpr (kEvery) {
        selection.amount = sample[0] / 255.0f;
      } else {
        // Inks no channel names stay 0 from before the loop; the named ones are set anew.
        for (std::size_t i = 0; i < loop.colorants.size(); ++i) {
          if (loop.colorants[i] < loop.ink_count)
            loop.amounts[loop.colorants[i]] = sample[i] / 255.0f;
        }
      }
      loop.composite(p, kAlphaIsShape ? a : c, a, selection);
    }
  }
}

using ImagePixels = void (*)(const ImageLoop&, const LeafPaint&, InkSelection&);

template <std::size_t... kIndex>
constexpr std::array<ImagePixels, sizeof...(kIndex)> image_loops(std::index_sequence<kIndex...>) {
  return {&paint_image_pixels<(kIndex & 8) != 0, (kIndex & 4) != 0, (kIndex & 2) != 0,
                              (kIndex & 1) != 0>...};
}

// Indexed by own alpha × 8 + every colorant × 4 + soft mask × 2 + alpha-is-shape.
constexpr auto kImageLoops = image_loops(std::make_index_sequence<16>{});

}  // namespace

void paint_image_item(const PaintTarget& target, const LeafPaint& leaf, const ImagePaint& image) {
  const DisplayItem& item = *leaf.item;
  const auto* shape = std::get_if<ImageRectShape>(&item.shape);
  if (shape == nullptr || image.width == 0 || image.height == 0) return;
  const auto inverse = pixel_to_image(*shape, leaf.device);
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

  ImageLoop loop;
  loop.image = &image;
  loop.own_alpha = own_alpha;
  loop.to_image = *inverse;
  loop.alpha_sx = own_alpha ? static_cast<double>(own_alpha->width) / image.width : 0;
  loop.alpha_sy = own_alpha ? static_cast<double>(own_alpha->height) / image.height : 0;
  loop.channels = channels;
  loop.ink_count = target.ink_count;
  loop.amounts = target.scratch->ink_amounts;
  loop.side = target.side;
  loop.knockout_group = target.in_knockout_group();

  std::vector<std::uint16_t>& list = target.scratch->ink_list;
  list.clear();
  InkSelection selection;
  if (every) {
    selection.mode = InkSelection::Every;
  } else {
    loop.colorants = image.inks.set.indices();
    for (std::uint16_t k : loop.colorants)
      if (k < loop.ink_count) list.push_back(k);
    std::fill(loop.amounts.begin(), loop.amounts.end(), 0.0f);
    selection.mode = item_knocks_out(item, target.simulate_overprint) ? InkSelection::Knockout
                                                                      : InkSelection::Overprint;
    selection.amounts = loop.amounts;
    selection.inks = list;
  }
  loop.composite = pick_pixel_compositor(target.composite(), selection.mode, item.blend_mode);
  const std::size_t kind = (own_alpha ? 8 : 0) + (every ? 4 : 0) + (leaf.soft_mask ? 2 : 0) +
                           (item.alpha_is_shape ? 1 : 0);
  kImageLoops[kind](loop, leaf, selection);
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

void paint_stencil_item(const PaintTarget& target, const LeafPaint& leaf,
                        const StencilPaint& stencil) {
  if (!stencil.mask) return;
  const DisplayItem& item = *leaf.item;
  CoveragePool& pool = target.scratch->coverage_buffers;
  std::vector<std::uint8_t> masked = pool.take();
  const std::uint32_t side = target.side;
  const PixelRect& rect = leaf.rect;
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    const std::size_t row = std::size_t{y} * side;
    std::memcpy(masked.data() + row + rect.x0, leaf.coverage + row + rect.x0, rect.x1 - rect.x0);
  }
  map_image_samples(side, masked.data(), *stencil.mask, item.shape, leaf.device, rect);

  DisplayItem substitute;
  substitute.bbox = item.bbox;
  substitute.blend_mode = item.blend_mode;
  substitute.alpha_is_shape = item.alpha_is_shape;
  substitute.color_family = item.color_family;
  substitute.knockout = item_knocks_out(item, target.simulate_overprint);
  substitute.opacity = 1;
  substitute.shape = FillShape{};
  LeafPaint fill = leaf;
  fill.item = &substitute;
  fill.coverage = masked.data();
  paint_leaf_item(target, fill, stencil.paint);
  pool.give(std::move(masked));
}

}  // namespace tunsel
