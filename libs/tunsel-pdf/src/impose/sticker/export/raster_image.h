// The image object of raster artwork grown by its bleed: 8-bit samples, rows from the top,
// unfiltered until the save compresses them.
#pragma once

#include <expected>
#include <string>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/impose/sticker/artwork.h"

namespace tunsel::pdf::impose::detail {

std::expected<platform::pdf::ObjectId, std::string> add_raster_image(
    platform::pdf::EditDocument& doc, const RasterBleedResult& raster);

}  // namespace tunsel::pdf::impose::detail
