#include "raster/paint_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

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

// Whether two samples of `channels` bytes are equal (false when there is no `held` one yet);
// an upsampled image reads the same sample for several pixels in a row.
inline bool same_sample(const std::uint8_t* sample, const std::uint8_t* held,
                        std::size_t channels) {
  if (sample == held) return true;
  if (held == nullptr) return false;
  for (std::size_t i = 0; i < channels; ++i) {
    if (sample[i] != held[i]) return false;
  }
  return true;
}

// The sample columns of the pixel columns of one rectangle, for images whose rows run along
// pixel rows; one per thread, its storage kept from call to call.
struct ColumnSamples {
  std::vector<std::uint32_t> image;  // per pixel column from x0: the sample column
  std::vector<std::uint32_t> alpha;  // the own-alpha column

  static ColumnSamples& for_this_thread() {
    thread_local ColumnSamples columns;
    return columns;
  }
};

// The pixels of the leaf's rectangle with coverage, in rows, for one combination of the
// image's own alpha, every colorant or selected inks, soft mask and alpha-is-shape.
//
// When the image's axes lie along the pixel axes (no rotation or shear), a pixel's sample
// column depends on its pixel column alone and its sample row on its pixel row alone: the
// other coordinate enters the mapping only multiplied by 0, which adds a zero and changes no
// sum (at most the sign of a zero, which the index ignores). The indices are then worked out
// once per column and once per row, the same values as the mapping gives pixel by pixel.
// Neighbouring pixels that read equal samples are composited as one run with one selection.
template <bool kOwnAlpha, bool kEvery, bool kSoftMask, bool kAlphaIsShape>
void paint_image_pixels(const ImageLoop& loop, const LeafPaint& leaf, InkSelection& selection) {
  const ImagePaint& image = *loop.image;
  const std::uint8_t* coverage = leaf.coverage;
  const std::uint8_t* soft_mask = leaf.soft_mask;
  const PixelRect& rect = leaf.rect;
  const float alpha = leaf.alpha;
  const std::uint8_t* samples = image.inks.bytes.data();
  const Affine& to_image = loop.to_image;
  const bool aligned = to_image.b == 0 && to_image.c == 0;
  ColumnSamples* columns = nullptr;
  if (aligned) {
    columns = &ColumnSamples::for_this_thread();
    const std::size_t width = rect.x1 - rect.x0;
    columns->image.resize(width);
    if constexpr (kOwnAlpha) columns->alpha.resize(width);
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const double u = to_image.apply({x + 0.5, rect.y0 + 0.5}).x;
      columns->image[x - rect.x0] = sample_index(u, image.width);
      if constexpr (kOwnAlpha) {
        columns->alpha[x - rect.x0] = sample_index(u * loop.alpha_sx, loop.own_alpha->width);
      }
    }
  }
  PixelRun run;
  const std::uint8_t* held = nullptr;  // the sample the run's selection was set from
  const auto flush = [&] {
    if (run.count != 0) loop.composite.composite_run(run, selection);
    run.count = 0;
  };
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    std::uint32_t row_sv = 0, row_mv = 0;
    if (aligned) {
      const double v = to_image.apply({rect.x0 + 0.5, y + 0.5}).y;
      row_sv = sample_index(v, image.height);
      if constexpr (kOwnAlpha) row_mv = sample_index(v * loop.alpha_sy, loop.own_alpha->height);
    }
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * loop.side + x;
      if (coverage[p] == 0) continue;
      std::uint32_t su, sv, mu = 0, mv = 0;
      if (aligned) {
        su = columns->image[x - rect.x0];
        sv = row_sv;
        if constexpr (kOwnAlpha) {
          mu = columns->alpha[x - rect.x0];
          mv = row_mv;
        }
      } else {
        const Point uv = to_image.apply({x + 0.5, y + 0.5});
        su = sample_index(uv.x, image.width);
        sv = sample_index(uv.y, image.height);
        if constexpr (kOwnAlpha) {
          mu = sample_index(uv.x * loop.alpha_sx, loop.own_alpha->width);
          mv = sample_index(uv.y * loop.alpha_sy, loop.own_alpha->height);
        }
      }
      const float c = coverage[p] * kByteScale;
      float a;
      if constexpr (kSoftMask) {
        a = (soft_mask[p] * kByteScale) * (c * alpha);
      } else {
        a = c * alpha;
      }
      if constexpr (kOwnAlpha) {
        const ImageAlpha& own = *loop.own_alpha;
        a *= own.bytes[std::size_t{mv} * own.width + mu] / 255.0f;
      }
      // A fully masked-out pixel still knocks out earlier elements of a knockout group by
      // its shape; anywhere else it changes nothing.
      if (!(a > 0.0f) && !loop.knockout_group) continue;
      const std::uint8_t* sample =
          samples + (std::size_t{su} + std::size_t{sv} * image.width) * loop.channels;
      if (!same_sample(sample, held, loop.channels)) {
        flush();
        held = sample;
        if constexpr (kEvery) {
          selection.amount = sample[0] / 255.0f;
        } else {
          // Inks no channel names stay 0 from before the loop; the named ones are set anew.
          for (std::size_t i = 0; i < loop.colorants.size(); ++i) {
            if (loop.colorants[i] < loop.ink_count)
              loop.amounts[loop.colorants[i]] = sample[i] / 255.0f;
          }
        }
      }
      run.add(p, kAlphaIsShape ? a : c, a);
      if (run.full()) flush();
    }
  }
  flush();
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
