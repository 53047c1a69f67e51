// The page-level transparency analysis that the preflight and the transparency fix share:
// the images a page draws with transparency, the inks of the background under one of them,
// and the samples and alpha of one image item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/blend.h"
#include "tunsel/display_list.h"
#include "tunsel/page_planes.h"
#include "tunsel/recorded_page.h"

namespace tunsel {

// One image item drawn with transparency.
struct TransparentImage {
  Affine transform;              // image samples (0..width, 0..height) → page space
  std::uint64_t item_index = 0;  // the top-level item that is the image or holds it
  std::uint32_t width = 0;       // the sample grid
  std::uint32_t height = 0;
  float opacity = 1;                // the item's opacity × the opacities of every enclosing group
  std::optional<ObjectRef> object;  // the image XObject; none for inline images
  // The image's own blend mode when not Normal, else the nearest enclosing group's that is
  // not Normal, else Normal.
  BlendMode blend_mode = BlendMode::Normal;
  bool has_alpha = false;  // the image dictionary has SMask or SMaskInData and alpha samples
  bool in_group = false;   // inside a transparency group
  bool soft_mask = false;  // the item or an enclosing group has a soft mask
};

// What an item inherits from the groups around it.
struct TransparencyWalkState {
  float opacity = 1;
  BlendMode blend_mode = BlendMode::Normal;
  bool in_group = false;
  bool soft_mask = false;
};

// The images of the page drawn with transparency, in painting order. An image is left out
// only when it is plain (outside groups, no soft mask, Normal), has no alpha and an opacity
// of 1 or more.
std::vector<TransparentImage> collect_transparent_images(const RecordedPage& page);

// The walk of one item (and, for a group, everything inside it) under the state it inherits;
// the images found are appended to `out` with the top-level index `item_index`.
void collect_transparent_images_walk(const DisplayItem& item, std::uint64_t item_index,
                                     const TransparencyWalkState& inherited,
                                     std::vector<TransparentImage>& out);

// The ink amounts (0..1, one per colorant of the page) of the background under `image`: the
// items painted before its top-level item rendered at `dpi` (aliased, overprint simulated)
// into whole-page planes. None when the background is not solid (two pixels under the image
// differ by more than 1/255 in some ink), and none when the page's planes at that resolution
// would pass the render memory limit. An image that covers no pixel centre reads the pixel
// under its centre. Never fails.
std::optional<std::vector<float>> image_backdrop_inks(const RecordedPage& page,
                                                      const TransparentImage& image, double dpi);

// The data of one image item, copied out of the display list.
struct ImageItemSamples {
  std::vector<std::uint16_t> colorants;  // one per sample byte of a pixel; empty: every colorant
  std::vector<std::uint8_t> samples;     // ink samples, pixel by pixel
  std::optional<ImageAlpha> alpha;       // the image's own alpha, on its own grid
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The samples of top-level item `item_index`; none when the index is out of range or the
// item is not an image.
std::optional<ImageItemSamples> image_item_samples(const RecordedPage& page,
                                                   std::uint64_t item_index);

// The alpha byte at image pixel (x, y), the nearest sample of the alpha grid; 255 without
// alpha, and 255 for an image grid of width or height 0.
std::uint8_t transparency_map_sample(const ImageItemSamples& image, std::uint32_t x,
                                     std::uint32_t y);

// The bytes of whole-page planes at pixel (x, y) of a page `width` pixels wide, for the
// colorants `first` .. `first + count - 1` in order: as 0..1 amounts or as the bytes. A pixel
// or plane outside the planes reads 0.
std::vector<float> sample_ink_values(std::span<const std::vector<std::uint8_t>> planes,
                                     std::uint32_t width, std::uint32_t x, std::uint32_t y,
                                     std::size_t first, std::size_t count);
std::vector<std::uint8_t> sample_ink_bytes(std::span<const std::vector<std::uint8_t>> planes,
                                           std::uint32_t width, std::uint32_t x, std::uint32_t y,
                                           std::size_t first, std::size_t count);

}  // namespace tunsel
