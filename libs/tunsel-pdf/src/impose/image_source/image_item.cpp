// Image sources turned into what a PDF image object needs, and the page sizes of a source.
#include <cmath>

#include "image_codecs.h"
#include "jpeg_frame.h"
#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "tunsel-pdf/edit/normalize.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/image_source.h"

namespace tunsel::pdf::impose {

using detail::DecodedImage;

namespace {

using Failure = std::unexpected<std::string>;

std::expected<DecodedImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                                ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return detail::decode_png(bytes);
    case ImageFormat::Jpeg: return detail::decode_jpeg(bytes);
    case ImageFormat::WebP: return detail::decode_webp(bytes);
    case ImageFormat::Tiff: return detail::decode_tiff(bytes);
  }
  return Failure("unknown format");
}

// Guards the division in size_at: zero, negative, infinite and NaN resolutions are all refused,
// and both axes must pass.
bool usable_dpi(double x, double y) {
  return std::isfinite(x) && x > 0 && std::isfinite(y) && y > 0;
}

// A point is 1/72 inch, so 2480 pixels at 300 dpi are 595.2 pt. The pixel counts must be set
// first, and neither resolution may be zero.
void size_at(ImageItem& item, double dpi_x, double dpi_y) {
  item.width_pt = item.width_px * 72.0 / dpi_x;
  item.height_pt = item.height_px * 72.0 / dpi_y;
}

// The size again from the file's own resolution when the caller gave none.
void size_from_file(ImageItem& item, std::span<const std::uint8_t> bytes,
                    std::string_view content_type) {
  // A header that cannot be read or has no usable resolution is no error: the item keeps the size
  // it already has. For TIFF and WebP this call decodes the image a second time.
  if (auto header = read_image_header(bytes, content_type);
      header && usable_dpi(header->dpi_x, header->dpi_y)) {
    size_at(item, header->dpi_x, header->dpi_y);
  }
}

}  // namespace

// Brings every format to 8-bit gray or RGB without alpha. Transparent pixels are blended onto
// white, and an ICC profile from the decoder is not carried into the item.
std::expected<ImageItem, std::string> convert_image_pixels(std::span<const std::uint8_t> bytes,
                                                           ImageFormat format, double dpi) {
  auto decoded = decode(bytes, format);
  if (!decoded) return Failure("Failed to decode image: " + decoded.error());
  DecodedImage& image = *decoded;
  // The samples may be moved out here, so the code below reads only the local vector; width,
  // height and channels of image remain valid.
  std::vector<std::uint8_t> samples =
      image.bits == 16 ? detail::reduce_to_8_bits(image.samples) : std::move(image.samples);
  const bool rgb = image.channels >= 3;
  const bool alpha = image.channels == 2 || image.channels == 4;
  ImageItem item;
  item.kind = ImageItemKind::Samples;
  item.width_px = image.width;
  item.height_px = image.height;
  item.rgb = rgb;
  item.bits = 8;
  if (alpha) {
    const std::size_t colours = rgb ? 3 : 1, stride = colours + 1;
    // Widened before multiplying, so the product is not computed in 32 bits.
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    item.data.resize(pixels * colours);
    for (std::size_t p = 0; p < pixels; ++p) {
      const unsigned a = samples[p * stride + colours];
      for (std::size_t c = 0; c < colours; ++c) {
        // Blends with white (255), adding 127 to round to nearest. A sample of 100 at alpha 128
        // gives (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255 and alpha 255 leaves the
        // sample unchanged.
        item.data[p * colours + c] =
            static_cast<std::uint8_t>((samples[p * stride + c] * a + (255 - a) * 255 + 127) / 255);
      }
    }
  } else {
    item.data = std::move(samples);
  }
  size_at(item, dpi, dpi);
  return item;
}

// Keeps a JPEG's bytes when its frame passes jpeg_frame_keepable and turns all other input into
// samples. A given dpi sets the page size and takes precedence over the file's own resolution.
std::expected<ImageItem, std::string> decode_image_item(std::span<const std::uint8_t> bytes,
                                                        std::string_view content_type,
                                                        std::optional<double> dpi) {
  auto format = image_format(content_type);
  if (!format) return Failure(std::move(format.error()));
  // 300 dpi is the fallback size; without a caller's value, size_from_file may replace it at the
  // end.
  const double r = dpi.value_or(300);
  std::expected<ImageItem, std::string> item;
  if (*format == ImageFormat::Jpeg) {
    auto frame = detail::read_jpeg_frame(bytes);
    if (!frame) return Failure(std::move(frame.error()));
    if (detail::jpeg_frame_keepable(*frame)) {
      ImageItem kept;
      kept.kind = ImageItemKind::Jpeg;
      kept.data.assign(bytes.begin(), bytes.end());
      kept.width_px = frame->header.width;
      kept.height_px = frame->header.height;
      // A keepable frame has one or three components, so anything but one is RGB.
      kept.rgb = frame->components != 1;
      size_at(kept, r, r);
      item = std::move(kept);
    } else {
      item = convert_image_pixels(bytes, *format, r);
    }
  } else {
    item = convert_image_pixels(bytes, *format, r);
  }
  if (!item) return item;
  // Runs last because it overwrites the size set above, for kept and converted items alike.
  if (!dpi) size_from_file(*item, bytes, content_type);
  return item;
}

// For callers that cannot take a JPEG stream. Anything already converted is returned as it is, so
// the second conversion runs only for a kept JPEG.
std::expected<ImageItem, std::string> image_item_pixels(std::span<const std::uint8_t> bytes,
                                                        std::string_view content_type,
                                                        std::optional<double> dpi) {
  auto item = decode_image_item(bytes, content_type, dpi);
  if (!item || item->kind == ImageItemKind::Samples) return item;
  // The resolution passed here only fills in a size. The lines below replace it with the first
  // item's size, which may come from the file's own resolution.
  auto pixels = convert_image_pixels(bytes, ImageFormat::Jpeg, dpi.value_or(300));
  if (!pixels) return pixels;
  pixels->width_pt = item->width_pt;
  pixels->height_pt = item->height_pt;
  return pixels;
}

// Produces a JSON array with one entry per PDF page, or a single entry for an image. PDF entries
// have millimetres only; image entries also have pixels.
std::expected<std::string, std::string> describe_imposition_sources(
    std::span<const std::uint8_t> bytes, std::string_view content_type) {
  using platform::json::Json;
  Json pages = Json::array();
  if (content_type == "application/pdf") {
    auto doc = normalize_source_pages(bytes);
    if (!doc) return Failure(std::move(doc.error()));
    constexpr PageBoxKind kinds[] = {PageBoxKind::CropBox, PageBoxKind::MediaBox};
    for (const auto& page : collect_page_ids(*doc)) {
      auto box = page_box(*doc, page, kinds);
      if (!box) return Failure(std::move(box.error()));
      // Points to millimetres: 612 pt × 25.4 / 72 = 215.9 mm.
      const double w = box->second.width * 25.4 / 72, h = box->second.height * 25.4 / 72;
      // JSON has no form for infinity or NaN, so such a box fails the whole call.
      if (!std::isfinite(w) || !std::isfinite(h)) {
        return Failure("Source page box is out of range");
      }
      pages.push_back(Json{{"widthMm", w}, {"heightMm", h}});
    }
    return platform::json::write_compact(pages);
  }
  auto header = read_image_header(bytes, content_type);
  if (!header) return Failure(std::move(header.error()));
  Json page = Json::object();
  // Without a resolution on both axes the physical size is unknown. The keys stay, with null
  // values, and the pixel size is still reported.
  if (header->dpi_x > 0 && header->dpi_y > 0) {
    // Dividing by the double first avoids integer arithmetic: 2480 pixels at 300 dpi give about
    // 209.97 mm.
    page["widthMm"] = header->width / header->dpi_x * 25.4;
    page["heightMm"] = header->height / header->dpi_y * 25.4;
  } else {
    page["widthMm"] = nullptr;
    page["heightMm"] = nullptr;
  }
  page["widthPx"] = header->width;
  page["heightPx"] = header->height;
  pages.push_back(page);
  return platform::json::write_compact(pages);
}

}  // namespace tunsel::pdf::impose
