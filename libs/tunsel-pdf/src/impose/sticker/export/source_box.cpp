/*
 * Decides which rectangle of a source page supplies a sticker's artwork, and whether its bleed has
 * to be made by mirroring. The placement's trim mode and crop bounds are looked at first;
 * otherwise the page's own boxes are compared with the size the item should have. A box picked
 * that way is then checked against the bounds of the page's content and may be moved. The public
 * entry refuses a result that is not finite. A separate function lays out the mirrored bleed form
 * from sizes passed by its caller.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "impose/sticker/export/mirror_form.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/placed_content_bounds.h"
#include "tunsel-pdf/impose/source_geometry.h"
#include "tunsel-pdf/impose/sticker/artwork.h"

namespace tunsel::pdf::impose {

using namespace detail;
using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

namespace {

constexpr double kEpsilon = kStickerEpsilon;
// In points, applied to width and height separately; position plays no part in a match.
constexpr double kTolerance = 1.5;
constexpr double k = kStickerPointsPerMm;

bool fits(const Box& box, double width, double height) {
  return std::abs(box.width - width) <= kTolerance && std::abs(box.height - height) <= kTolerance;
}

// The rule of the crop bounds: the crop measured from the visible box's top-left corner, grown
// by the bleed in the source's own millimetres.
Box crop_rect(const Box& v, const StickerSourceCropBoundsMm& q, double b, double tw, double th) {
  if (!(q.width_mm > 0) || !(q.height_mm > 0)) return v;
  // Scales the bleed by the ratio of crop size to item size: a 2 mm bleed on a 50 mm crop with tw
  // = 100 takes 1 mm of the source.
  const double bx = b * q.width_mm / std::max(tw, kEpsilon);
  const double by = b * q.height_mm / std::max(th, kEpsilon);
  const double left = std::max(v.x + (q.x_mm - bx) * k, v.x);
  // Crop y is measured down from the visible box's top while page y grows upwards, so the top edge
  // is found first and the height is taken off it on return.
  const double top = std::min(v.y + v.height - (q.y_mm - by) * k, v.y + v.height);
  const double width = std::min((q.width_mm + 2 * bx) * k, v.x + v.width - left);
  const double height = std::min((q.height_mm + 2 * by) * k, top - v.y);
  if (width > 0 && height > 0) return {left, top - height, width, height};
  return v;
}

}  // namespace

// Accepts corners in either order: [200 300 0 0] becomes x 0, y 0, width 200, height 300. A box
// that is absent, has fewer than four entries, holds a non-number or has no area gives nullopt, so
// callers can move on to another box.
std::optional<Box> read_page_box(const EditDocument& doc, const Object& page, PageBoxKind kind) {
  auto items = inherited_page_value(doc, page, page_box_key(kind));
  if (!items || items->size() < 4) return std::nullopt;
  std::array<double, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = (*items)[i].as_number();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  const Box box{std::min(v[0], v[2]), std::min(v[1], v[3]), std::abs(v[2] - v[0]),
                std::abs(v[3] - v[1])};
  if (!(box.width > 0) || !(box.height > 0)) return std::nullopt;
  return box;
}

std::optional<Box> match_page_box_to_item(const EditDocument& doc, const Object& page,
                                          const StickerPlacement& placement) {
  const auto [tw, th] = sticker_source_size_mm(placement);
  using enum PageBoxKind;
  // The order matters when several boxes fit, because the first one wins. The size compared has no
  // bleed added.
  for (PageBoxKind kind : {TrimBox, ArtBox, CropBox, MediaBox, BleedBox}) {
    auto box = read_page_box(doc, page, kind);
    if (box && fits(*box, tw * k, th * k)) return box;
  }
  return std::nullopt;
}

namespace {

std::expected<SourceBoxChoice, std::string> choose_box(const EditDocument& doc, ObjectId page_id,
                                                       const StickerPlacement& p) {
  auto object = get_object_checked(doc, doc.reference(page_id));
  if (!object) return std::unexpected(object.error().message);
  auto page = resolve_object(doc, *object);
  if (!page) return std::unexpected("Sticker source page is not a dictionary");
  using enum PageBoxKind;
  auto visible = page_box(doc, page_id, std::array{CropBox, MediaBox});
  if (!visible) return std::unexpected(std::move(visible.error()));
  const Box v = visible->second;
  const double bleed = p.bleed_mm;
  // Content-aware fill counts only with a positive bleed; the mirror flag alone is enough here, so
  // the uses below test the bleed again.
  const bool generate =
      p.mirror_bleed_enabled || (bleed > 0 && p.bleed_fill_mode == BleedFillMode::ContentAwareFast);
  const auto [tw, th] = sticker_source_size_mm(p);

  if (p.source_trim_mode == SourceTrimMode::WholePage)
    return SourceBoxChoice{v, generate && bleed > 0, false};
  if (p.source_crop_bounds_mm) {
    const bool mirror = generate && bleed > 0;
    // A mirrored bleed is built from the cropped artwork, so the crop is then taken without extra
    // margin; otherwise it is widened to include the source's own bleed.
    const double b = mirror ? 0.0 : bleed;
    return SourceBoxChoice{crop_rect(v, *p.source_crop_bounds_mm, b, tw, th), mirror, false};
  }

  SourceBoxChoice out;
  std::optional<Box> matched;
  // Mirroring needs a box of the item's bare size. When none fits, the search below runs and
  // mirror_bleed stays false.
  if (generate && bleed > 0) matched = match_page_box_to_item(doc, *page, p);
  if (matched) {
    out.rect = *matched;
    out.mirror_bleed = true;
  } else {
    const double e = std::max(bleed, 0.0);
    // The size a box with bleed should have: a 50 mm item with 2 mm bleed looks for 54 mm.
    double ew = (tw + 2 * e) * k, eh = (th + 2 * e) * k;
    if (p.cut_shape == CutShape::Circle) {
      // A circle is matched by a square around its larger side: 40 by 30 mm with 2 mm bleed gives
      // 44 by 44.
      ew = eh = 2 * (std::max(p.placed_width_mm, p.placed_height_mm) / 2 + e) * k;
    } else if (p.cut_shape == CutShape::ReadySheet) {
      ew = tw * k;
      eh = th * k;
    }
    const auto media = read_page_box(doc, *page, MediaBox);
    const auto crop_own = read_page_box(doc, *page, CropBox);
    const auto crop = crop_own ? crop_own : media;
    const auto trim = read_page_box(doc, *page, TrimBox);
    const auto bleed_box = read_page_box(doc, *page, BleedBox);
    const auto art = read_page_box(doc, *page, ArtBox);
    std::optional<Box> r;
    for (const auto& candidate : {bleed_box, crop, media}) {
      if (candidate && fits(*candidate, ew, eh)) {
        r = candidate;
        break;
      }
    }
    // With no box of the full size, a fitting trim box is grown by the bleed and cut back to the
    // crop box. If the two do not overlap, the grown box is kept as it is.
    if (!r && trim && fits(*trim, tw * k, th * k)) {
      const double g = e * k;
      Box grown{trim->x - g, trim->y - g, trim->width + 2 * g, trim->height + 2 * g};
      if (crop) {
        const double left = std::max(grown.x, crop->x), bottom = std::max(grown.y, crop->y);
        const double right = std::min(grown.x + grown.width, crop->x + crop->width);
        const double top = std::min(grown.y + grown.height, crop->y + crop->height);
        if (left < right && bottom < top) grown = {left, bottom, right - left, top - bottom};
      }
      r = grown;
    }
    // No size matched, so the first box present is used; crop already stands for the media box
    // when the page has no crop box of its own.
    if (!r) r = crop ? crop : trim ? trim : art ? art : std::optional<Box>(v);
    out.rect = *r;
  }

  if (auto extent = placed_content_bounds(doc, page_id)) {
    const Box x{extent->x0, extent->y0, extent->x1 - extent->x0, extent->y1 - extent->y0};
    if (box_distrusted(out.rect, x)) {
      Box moved = out.rect;
      // A distrusted box keeps its size and is centred on the content. If the bounds cannot be
      // found, the box stays where it was.
      moved.x = x.x + x.width / 2 - moved.width / 2;
      moved.y = x.y + x.height / 2 - moved.height / 2;
      auto bound = read_page_box(doc, *page, MediaBox);
      if (!bound) bound = read_page_box(doc, *page, CropBox);
      if (bound) {
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires. A box 120 wide on a page from 0 to 100 gets the limits 0 and 0 and starts at
        // 0.
        moved.x = std::clamp(moved.x, bound->x,
                             std::max(bound->x, bound->x + bound->width - moved.width));
        moved.y = std::clamp(moved.y, bound->y,
                             std::max(bound->y, bound->y + bound->height - moved.height));
      }
      out.rect = moved;
      out.distrusted = true;
    }
  }
  return out;
}

}  // namespace

std::expected<SourceBoxChoice, std::string> choose_sticker_source_box(const EditDocument& doc,
                                                                      ObjectId page_id,
                                                                      const StickerPlacement& p) {
  auto choice = choose_box(doc, page_id, p);
  // A box of huge numbers, or crop bounds that overflow, would put infinities into the form's
  // BBox and the content that places it.
  if (choice && !(std::isfinite(choice->rect.x) && std::isfinite(choice->rect.y) &&
                  std::isfinite(choice->rect.width) && std::isfinite(choice->rect.height))) {
    return std::unexpected("Sticker source page box is not a finite rectangle");
  }
  return choice;
}

std::expected<ArtworkXObject, std::string> make_sticker_mirror_bleed_form(
    EditDocument& doc, ObjectId source, double fw, double fh, double bleed_mm, double item_width_mm,
    double item_height_mm) {
  const double v = std::max(bleed_mm, 0.0) * k;
  const double W = item_width_mm * k, H = item_height_mm * k;
  // Width and height scale independently to fill the item. The epsilon guards the division for a
  // form of almost no size; the offsets then centre what the scaled form leaves free, and
  // otherwise equal the bleed.
  const double sx = W / std::max(fw, kEpsilon), sy = H / std::max(fh, kEpsilon);
  const double ox = v + (W - fw * sx) / 2, oy = v + (H - fh * sy) / 2;
  return add_mirror_bleed_form(doc, source, MirrorLayout{sx, sy, v, v, ox, oy, W, H});
}

}  // namespace tunsel::pdf::impose
