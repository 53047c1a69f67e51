/*
 * Turns raster artwork into a form XObject with its bleed around it, and keeps the form in a cache
 * for later placements of the same item and rotation. embed_sticker_artwork chooses between two
 * ways: a raster grown by build_raster_bleed with the original image painted over it, or a form of
 * the original alone that is handed on for mirroring. Failures inside either way come back as
 * text, and the entry point turns them into a warning and no form.
 */
#include "tunsel-pdf/impose/sticker/artwork_embed.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "impose/sticker/export/mirror_form.h"
#include "impose/sticker/export/raster_image.h"
#include "impose/writer/pdf_objects.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/impose/original_image.h"

namespace tunsel::pdf::impose {

using namespace detail;

namespace {

constexpr double k = kStickerPointsPerMm;
constexpr double kEpsilon = kStickerEpsilon;

struct BleedAmounts {
  double horizontal = 0;  // left and right, mm, in the sheet's orientation
  double vertical = 0;    // bottom and top
  double total() const { return 2 * horizontal + 2 * vertical; }
};

// Measures the same reach as sticker_bleed_box, as one amount for each axis. For a circle on 40 by
// 30 mm with 2 mm of bleed, r is 22, which gives 2 horizontally and 7 vertically.
BleedAmounts bleed_amounts(const StickerPlacement& p) {
  const double b = p.bleed_mm > 0 ? p.bleed_mm : 0.0;
  const double w = p.placed_width_mm, h = p.placed_height_mm;
  switch (p.cut_shape) {
    case CutShape::Circle: {
      const double r = std::max(w, h) / 2 + b;
      return {std::max(r - w / 2, 0.0), std::max(r - h / 2, 0.0)};
    }
    case CutShape::ReadySheet: return {};
    case CutShape::DieCut:
    case CutShape::Rectangle: break;
  }
  return {b, b};
}

// Rounds as pixel_margin does in the raster growth. The result places the original over the grown
// raster, so a change to the rounding in one of them needs the same change in the other.
std::uint64_t pixels_for(std::uint32_t count, double amount, double size) {
  if (count == 0 || !(amount > 0) || !(size > 0)) return 0;
  const double v = std::round(count * amount / size);
  return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(std::max(v, 0.0));
}

// Wraps the original image in a form at its natural size, then has that form scaled to the placed
// size and mirrored outwards.
std::expected<ArtworkXObject, std::string> mirror_path(EditDocument& doc, const DecodedAsset& asset,
                                                       const StickerPlacement& p,
                                                       const BleedAmounts& amounts) {
  auto image = embed_original_image(doc, asset.bytes, asset.content_type);
  if (!image) return std::unexpected(std::move(image.error()));
  // The header's resolution counts only when both axes are finite and above 0; otherwise both stay
  // at 300, never a mix. An image 600 pixels wide at 300 dpi is 144 points wide.
  double dpi_x = 300, dpi_y = 300;
  if (auto header = read_image_header(asset.bytes, asset.content_type)) {
    if (std::isfinite(header->dpi_x) && header->dpi_x > 0 && std::isfinite(header->dpi_y) &&
        header->dpi_y > 0) {
      dpi_x = header->dpi_x;
      dpi_y = header->dpi_y;
    }
  }
  const double iw = image->width * 72.0 / dpi_x, ih = image->height * 72.0 / dpi_y;
  const std::array plain_images{std::pair{image->object, Affine{iw, 0, 0, ih, 0, 0}}};
  auto plain = make_sticker_form_xobject(doc, plain_images, iw, ih);
  if (!plain) return plain;
  // Without bleed the form keeps the size given by pixels and resolution, not the placed size.
  if (!(amounts.total() > 0)) return plain;

  const auto [aw, ah] = sticker_source_size_mm(p);
  // The amounts follow the sheet while the form is laid out in the artwork's own orientation, so
  // at 90 degrees the two axes trade places.
  const bool turned = p.rotation_degrees == 90;
  const double W = aw * k, H = ah * k;
  const double bx = (turned ? amounts.vertical : amounts.horizontal) * k;
  const double by = (turned ? amounts.horizontal : amounts.vertical) * k;
  // Scale from natural to placed size: an image 144 points wide placed 72 points wide gives 0.5.
  // The lower limit keeps a zero-sized image from dividing by 0.
  const double sx = W / std::max(iw, kEpsilon), sy = H / std::max(ih, kEpsilon);
  return add_mirror_bleed_form(doc, plain->object, MirrorLayout{sx, sy, bx, by, bx, by, W, H});
}

// Paints the grown raster first and the original image second, over its middle, so the grown
// samples are there to supply the border.
std::expected<ArtworkXObject, std::string> content_aware_path(EditDocument& doc,
                                                              std::vector<StickerWarning>& warnings,
                                                              const DecodedAsset& asset,
                                                              const StickerPlacement& p,
                                                              const BleedAmounts& amounts) {
  auto kept = embed_original_image(doc, asset.bytes, asset.content_type);
  if (!kept) return std::unexpected(std::move(kept.error()));
  auto item = image_item_pixels(asset.bytes, asset.content_type);
  if (!item) return std::unexpected(std::move(item.error()));
  const auto [aw, ah] = sticker_source_size_mm(p);
  const bool turned = p.rotation_degrees == 90;
  const std::uint32_t pw = item->width_px, ph = item->height_px;
  const double px =
      static_cast<double>(pixels_for(pw, turned ? amounts.vertical : amounts.horizontal, aw));
  const double py =
      static_cast<double>(pixels_for(ph, turned ? amounts.horizontal : amounts.vertical, ah));
  auto grown = build_raster_bleed(*item, p);
  if (!grown) return std::unexpected(std::move(grown.error()));
  // Growth that fell back to mirroring is still a success: the warning is recorded and the form is
  // built from the mirrored samples.
  if (grown->warning) push_sticker_warning(warnings, *grown->warning);
  auto raster = add_raster_image(doc, *grown);
  if (!raster) return std::unexpected(std::move(raster.error()));
  const double iw = item->width_pt, ih = item->height_pt;
  // Points per pixel of the original, used for the grown raster too so that both have one scale.
  // An image of 600 pixels and 144 points has ux = 0.24; with 24 pixels added on each side the
  // form is 648 * 0.24 = 155.52 points wide and the original starts at 5.76.
  const double ux = iw / std::max<double>(1, pw), uy = ih / std::max<double>(1, ph);
  const double wb = grown->width * ux, hb = grown->height * uy;
  const std::array images{std::pair{*raster, Affine{wb, 0, 0, hb, 0, 0}},
                          std::pair{kept->object, Affine{iw, 0, 0, ih, px * ux, py * uy}}};
  return make_sticker_form_xobject(doc, images, wb, hb);
}

}  // namespace

// The zero bytes keep the parts apart, so an id that ends in digits cannot run into the rotation.
// Size and bleed are not in the key: placements with the same id and rotation get the form built
// for the first of them.
std::string image_artwork_key(std::string_view item_id, std::uint16_t rotation) {
  std::string key(item_id);
  key += '\0';
  key += "image";
  key += '\0';
  key += std::to_string(rotation);
  return key;
}

// Paints the images in the order given, later ones over earlier ones. Each affine maps the unit
// square, in which PDF draws an image, to its place in the form.
std::expected<ArtworkXObject, std::string> make_sticker_form_xobject(
    EditDocument& doc, std::span<const std::pair<ObjectId, Affine>> images, double width,
    double height) {
  Object xobjects = doc.new_dict();
  std::vector<ContentOperation> ops;
  for (std::size_t i = 0; i < images.size(); ++i) {
    // The same name must be the resource key and the operand of the drawing operator, or the image
    // would not be found.
    const std::string name = fmt::format("Im{}", i);
    if (auto set = put(xobjects, name, doc.reference(images[i].first)); !set) {
      return std::unexpected(set.error());
    }
    // Saving and restoring the state around each image keeps its matrix from multiplying into the
    // next one.
    ops.push_back(op("q"));
    ops.push_back(op_matrix(images[i].second));
    ops.push_back(op_do(name));
    ops.push_back(op("Q"));
  }
  auto encoded = encode_content_operations(ops);
  if (!encoded) {
    return std::unexpected("Failed to encode sticker image form: " + encoded.error().message);
  }
  auto resources = pdf_dict(doc, {{"XObject", xobjects}});
  if (!resources) return std::unexpected(resources.error());
  auto form = add_form(doc, width, height, std::nullopt, *resources, std::nullopt, *encoded);
  if (!form) return std::unexpected(form.error());
  return ArtworkXObject{*form, width, height};
}

std::optional<ArtworkXObject> embed_sticker_artwork(EditDocument& doc, ArtworkCache& cache,
                                                    std::vector<StickerWarning>& warnings,
                                                    const DecodedAsset& asset,
                                                    const StickerPlacement& p) {
  const std::string key = image_artwork_key(p.item_id, p.rotation_degrees);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const BleedAmounts amounts = bleed_amounts(p);
  // A circle on unequal sides has amounts above 0 even without bleed: 40 by 30 mm gives 5 mm above
  // and below. The separate test of bleed_mm sends that case to the mirror path.
  const bool content_aware =
      amounts.total() > 0 && p.bleed_mm > 0 && p.bleed_fill_mode == BleedFillMode::ContentAwareFast;
  auto form = content_aware ? content_aware_path(doc, warnings, asset, p, amounts)
                            : mirror_path(doc, asset, p, amounts);
  // A failure is not cached, so the next placement of the item tries again; push_sticker_warning
  // drops the repeated warning.
  if (!form) {
    push_sticker_warning(warnings,
                         make_sticker_warning("impose.warnings.imageConverted", p.filename));
    return std::nullopt;
  }
  cache.emplace(key, *form);
  return *form;
}

}  // namespace tunsel::pdf::impose
