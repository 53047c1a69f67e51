// The samples and alpha of one image item, copied out of the display list.
#include <algorithm>

#include "tunsel/transparent_images.h"

namespace tunsel {

// Only an entry of the page's top-level list can be asked for. An index past its end, or an item
// whose paint is no image, gives nullopt.
std::optional<ImageItemSamples> image_item_samples(const RecordedPage& page,
                                                   std::uint64_t item_index) {
  const std::vector<DisplayItem>& items = page.display_list.items;
  if (item_index >= items.size()) return std::nullopt;
  const ImagePaint* image = items[item_index].paint.image();
  if (image == nullptr) return std::nullopt;
  ImageItemSamples out;
  const auto indices = image->inks.set.indices();
  out.colorants.assign(indices.begin(), indices.end());
  out.samples = image->inks.bytes;
  out.alpha = image->alpha;
  out.width = image->width;
  out.height = image->height;
  return out;
}

std::uint8_t transparency_map_sample(const ImageItemSamples& image, std::uint32_t x,
                                     std::uint32_t y) {
  if (!image.alpha || image.width == 0 || image.height == 0) return 255;
  const ImageAlpha& alpha = *image.alpha;
  const std::uint64_t aw = alpha.width;
  const std::uint64_t ah = alpha.height;
  if (aw == 0 || ah == 0) return 255;
  // Scales the pixel onto the alpha plane's own grid. With image width 4 and aw 2, x = 3 gives (6
  // + 1) / 4 = 1. Inside the image the quotient already stays below aw; the min holds an x at or
  // past the width to the last column.
  const std::uint64_t mx = std::min((x * aw + aw / 2) / image.width, aw - 1);
  const std::uint64_t my = std::min((y * ah + ah / 2) / image.height, ah - 1);
  const std::uint64_t at = my * aw + mx;
  // An alpha buffer too short for its stated size reads as 255, the same as no alpha.
  return at < alpha.bytes.size() ? alpha.bytes[at] : 255;
}

}  // namespace tunsel
