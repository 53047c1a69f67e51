// Image artwork of a sticker kept in the coding it arrived in (a JPEG stays a JPEG), wrapped in
// a form that also carries the sticker's bleed: mirrored copies around the image, or a
// content-aware raster under it.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/impose/sticker/artwork.h"

namespace tunsel::pdf::impose {

// The forms of one print sheet by key. The keys of image artwork are the item id, a NUL,
// "image", a NUL and the rotation in decimal, so they never equal an item id.
using ArtworkCache = std::map<std::string, ArtworkXObject, std::less<>>;

std::string image_artwork_key(std::string_view item_id, std::uint16_t rotation);

// The artwork form of an image placement, from the cache when this item and rotation were
// embedded before. Nothing, with the warning "impose.warnings.imageConverted" for the
// placement's file, when the image cannot be kept in its coding; the caller then decodes it.
std::optional<ArtworkXObject> embed_sticker_artwork(platform::pdf::EditDocument& doc,
                                                    ArtworkCache& cache,
                                                    std::vector<StickerWarning>& warnings,
                                                    const DecodedAsset& asset,
                                                    const StickerPlacement& placement);

// A form of `width` × `height` pt drawing each image ("Im0", "Im1", ...) with its matrix.
// Error: "Failed to encode sticker image form: {}".
std::expected<ArtworkXObject, std::string> make_sticker_form_xobject(
    platform::pdf::EditDocument& doc,
    std::span<const std::pair<platform::pdf::ObjectId, Affine>> images, double width,
    double height);

}  // namespace tunsel::pdf::impose
