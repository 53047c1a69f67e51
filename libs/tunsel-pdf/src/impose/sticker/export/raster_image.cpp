/*
 * Stores raster samples as an image XObject in the document and returns its object id, or the
 * error text of the step that failed.
 */
#include "impose/sticker/export/raster_image.h"

#include "impose/writer/pdf_objects.h"

namespace tunsel::pdf::impose::detail {

std::expected<ObjectId, std::string> add_raster_image(EditDocument& doc,
                                                      const RasterBleedResult& raster) {
  // The entries must describe raster.samples exactly, because a reader works out the row length
  // from them: 100 RGB pixels at 8 bits take 300 bytes.
  auto dict = pdf_dict(doc, {{"Type", pdf_name("XObject")},
                             {"Subtype", pdf_name("Image")},
                             {"Width", pdf_int(raster.width)},
                             {"Height", pdf_int(raster.height)},
                             {"BitsPerComponent", pdf_int(raster.bits)},
                             {"ColorSpace", pdf_name(raster.rgb ? "DeviceRGB" : "DeviceGray")}});
  if (!dict) return std::unexpected(dict.error());
  auto image = doc.add_stream(*dict, raster.samples, platform::pdf::StreamBytes::Decoded);
  if (!image) return std::unexpected(image.error().message);
  return *image;
}

}  // namespace tunsel::pdf::impose::detail
