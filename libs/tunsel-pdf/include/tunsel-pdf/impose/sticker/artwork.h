// What every writer of a sticker export asks of a placed part: the rectangle it covers with its
// bleed, raster artwork grown by that bleed, the rectangle of a PDF source page that is its
// artwork, and the mirrored bleed drawn around such a rectangle. Sheet lengths in mm (top-left
// origin, y down); page lengths in points.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/impose/image_source.h"
#include "tunsel-pdf/impose/sticker/packing.h"

namespace tunsel::pdf::impose {

inline constexpr double kStickerPointsPerMm = 72.0 / 25.4;
// The least size a division by a size of artwork uses.
inline constexpr double kStickerEpsilon = 2.220446049250313e-16;

// A file ready for the sticker writers; `content_type` is lower case.
struct DecodedAsset {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};
using ArtworkAssets = std::map<std::string, DecodedAsset, std::less<>>;  // by item id
using SourceAssets = std::map<std::uint64_t, DecodedAsset>;              // by source index

// A warning of the export: its code and the placement's file name.
struct StickerWarning {
  std::string code;
  std::string file;
  friend bool operator==(const StickerWarning&, const StickerWarning&) = default;
};
StickerWarning make_sticker_warning(std::string_view code, std::string_view file);
// Appends the warning unless an equal one is already listed.
void push_sticker_warning(std::vector<StickerWarning>& warnings, StickerWarning warning);

// The part's rectangle with its bleed, in sheet mm (x0, y0 the top-left corner): a circle's
// square around its centre, a ready sheet's own rectangle, the others grown by the bleed.
Rect sticker_bleed_box(const StickerPlacement& placement);
// The item's size in the source's orientation (width and height swapped for a quarter turn).
std::pair<double, double> sticker_source_size_mm(const StickerPlacement& placement);

struct RasterBleedResult {
  std::vector<std::uint8_t> samples;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool rgb = true;
  std::uint8_t bits = 8;
  std::optional<StickerWarning> warning;
};
// The decoded image grown to the part's bleed box: content-aware for content_aware_fast with a
// bleed (mirrored, with the fallback warning, when that fails), mirrored otherwise. Errors:
// "Sticker print bleed currently requires raw raster artwork data." for a JPEG item, the size
// refusals of the raster bleed.
std::expected<RasterBleedResult, std::string> build_raster_bleed(const ImageItem& image,
                                                                 const StickerPlacement& placement);

struct SourceBoxChoice {
  Box rect;  // on the source page, points
  bool mirror_bleed = false;
  bool distrusted = false;
};
// The box of a page (own or inherited) when it holds four numbers of positive extent.
std::optional<Box> read_page_box(const platform::pdf::EditDocument& doc,
                                 const platform::pdf::Object& page, PageBoxKind kind);
// The first of TrimBox, ArtBox, CropBox, MediaBox, BleedBox within 1.5 pt of the trim size.
std::optional<Box> match_page_box_to_item(const platform::pdf::EditDocument& doc,
                                          const platform::pdf::Object& page,
                                          const StickerPlacement& placement);
// Which rectangle of the page is the part's artwork, and whether its bleed must be mirrored.
// Errors: the reader's text for an unreadable page, those of page_box.
std::expected<SourceBoxChoice, std::string> choose_sticker_source_box(
    const platform::pdf::EditDocument& doc, platform::pdf::ObjectId page,
    const StickerPlacement& placement);

// A form of artwork with its bleed: its object and its BBox size in points, in the artwork's
// own (unturned) frame.
struct ArtworkXObject {
  platform::pdf::ObjectId object;
  double width = 0;
  double height = 0;
};
// A form drawing `source` (fw × fh pt) stretched to the item (mm, source orientation) with
// eight mirrored copies around it for the bleed. Error: "Failed to encode mirrored sticker
// bleed form: {}".
std::expected<ArtworkXObject, std::string> make_sticker_mirror_bleed_form(
    platform::pdf::EditDocument& doc, platform::pdf::ObjectId source, double fw, double fh,
    double bleed_mm, double item_width_mm, double item_height_mm);

}  // namespace tunsel::pdf::impose
