/*
 * Works out which part of a source page is placed on a sheet and the frame it is cut from. A page
 * box is chosen by preference, then checked against the measured content. If the two disagree, the
 * whole visible page is used; otherwise the region may be widened to take in bleed. The result is
 * given relative to the frame's lower left corner, with the trim relative to the placed region.
 */
#include "tunsel-pdf/impose/source_geometry.h"

#include <algorithm>
#include <cmath>

#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/placed_content_bounds.h"

namespace tunsel::pdf::impose {

using platform::pdf::EditDocument;
using platform::pdf::ObjectId;

namespace {

// In page units; absorbs rounding in boxes that are meant to be equal.
constexpr double kInsideTolerance = 0.01;

double right(const PageBox& b) { return b.x + b.width; }
double top(const PageBox& b) { return b.y + b.height; }

bool finite(const PageBox& b) {
  // The far edges are tested as well, because finite parts can overflow when added: 1e308 + 1e308
  // is infinite.
  return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) &&
         std::isfinite(b.height) && std::isfinite(right(b)) && std::isfinite(top(b));
}

// `inner` lies inside `outer`, each side within `tolerance`.
bool inside(const PageBox& inner, const PageBox& outer, double tolerance) {
  return inner.x >= outer.x - tolerance && inner.y >= outer.y - tolerance &&
         right(inner) <= right(outer) + tolerance && top(inner) <= top(outer) + tolerance;
}

PageBox from_corners(double x0, double y0, double x1, double y1) {
  return {x0, y0, x1 - x0, y1 - y0};
}

std::expected<PageBox, std::string> box_of(const EditDocument& doc, ObjectId page,
                                           std::initializer_list<PageBoxKind> kinds) {
  auto box = page_box(doc, page, std::span(kinds.begin(), kinds.size()));
  if (!box) return std::unexpected(std::move(box.error()));
  if (!finite(box->second)) return std::unexpected(std::string("Source page box is out of range"));
  return box->second;
}

}  // namespace

// Order in which boxes are tried. A job that includes bleed starts from the bleed box, others from
// the trim box.
std::array<PageBoxKind, 5> box_preference(BleedType bleed_type) {
  using enum PageBoxKind;
  if (bleed_type == BleedType::BleedIncluded) return {BleedBox, TrimBox, CropBox, MediaBox, ArtBox};
  return {TrimBox, BleedBox, CropBox, MediaBox, ArtBox};
}

std::expected<std::pair<PageBoxKind, PageBox>, std::string> choose_geometry_box(
    const EditDocument& doc, ObjectId page, std::span<const PageBoxKind> kinds,
    const PageBox& reference) {
  // The reference widened by 1 on every side, hence 2 on width and height, so slightly oversized
  // boxes still pass.
  const PageBox grown{reference.x - 1, reference.y - 1, reference.width + 2, reference.height + 2};
  std::optional<std::pair<PageBoxKind, PageBox>> fallback;
  for (PageBoxKind kind : kinds) {
    // Kinds are asked for one at a time, so a box that fails the test below gives way to the next
    // kind.
    auto box = page_box(doc, page, std::span(&kind, 1));
    if (!box) continue;
    // The first box found is kept however odd it is, even empty or not finite, so callers must
    // check it.
    if (!fallback) fallback = *box;
    const PageBox& b = box->second;
    if (finite(b) && b.width > 0 && b.height > 0 && b.x >= grown.x && b.y >= grown.y &&
        right(b) <= right(grown) && top(b) <= top(grown)) {
      return *box;
    }
  }
  if (!fallback) return std::unexpected(std::string("Source page is missing page geometry boxes"));
  return *fallback;
}

// Compares the chosen box c with the content bounds b. Distrust needs both an off-centre shift and
// an overhang on the same axis. With c from 0 to 100 and content from 10 to 120, the centre is off
// by 15 and the overhang is 20, so c is distrusted. Content from -20 to 120 overhangs evenly and
// passes.
bool box_distrusted(const PageBox& c, const PageBox& b) {
  const double dx = (b.x + b.width / 2) - (c.x + c.width / 2);
  const double dy = (b.y + b.height / 2) - (c.y + c.height / 2);
  const double ox = std::max(c.x - b.x, right(b) - right(c));
  const double oy = std::max(c.y - b.y, top(b) - top(c));
  return (std::abs(dx) > 3.0 && ox > 1.0) || (std::abs(dy) > 3.0 && oy > 1.0);
}

std::expected<SourcePageGeometry, std::string> source_page_geometry(
    const EditDocument& doc, ObjectId page, const ImpositionJob& job,
    std::span<const PageBoxKind> kinds) {
  using enum PageBoxKind;
  auto visible = box_of(doc, page, {CropBox, MediaBox});
  if (!visible) return std::unexpected(std::move(visible.error()));
  auto media_box = box_of(doc, page, {MediaBox, CropBox});
  if (!media_box) return std::unexpected(std::move(media_box.error()));
  const PageBox a = *visible, m = *media_box;
  auto chosen = choose_geometry_box(doc, page, kinds, m);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // The fallback box carries whatever the file wrote; infinities never reach the arithmetic.
  if (!finite(chosen->second))
    return std::unexpected(std::string("Source page box is out of range"));
  const auto [kind, c] = *chosen;

  auto object = get_object_checked(doc, doc.reference(page));
  if (!object) return std::unexpected("Failed to read source page: " + object.error().message);
  if (!resolve_object(doc, *object))
    return std::unexpected(std::string("Source page is not a dictionary"));

  PageBox region, frame;
  std::optional<PageBox> trim;
  std::optional<PageBox> extent;
  // Content is measured only for boxes narrower in meaning than the media box. If no bounds come
  // back, the chosen box is trusted.
  if (kind != MediaBox) {
    if (auto bounds = placed_content_bounds(doc, page)) {
      extent = from_corners(bounds->x0, bounds->y0, bounds->x1, bounds->y1);
    }
  }
  if (extent && box_distrusted(c, *extent)) {
    // The trim stays unset on this path, so the result carries none.
    region = a;
    frame = a;
  } else {
    // A trim that is missing or not finite is treated as absent and does not fail the page.
    if (auto t = page_box(doc, page, std::array{TrimBox, ArtBox}); t && finite(t->second)) {
      trim = t->second;
    }
    const double b = job.bleed_pt;
    const bool bleed_included = job.bleed_type == BleedType::BleedIncluded;
    PageBox grown = c;
    // With no bleed box chosen, the bleed is taken from around the trim, limited to the visible
    // page. A trim of 10 to 110 with bleed 5 on a page visible from 0 to 113 gives 5 to 113.
    if (bleed_included && kind != BleedBox && b > 0 && trim) {
      const PageBox g =
          from_corners(std::max(trim->x - b, a.x), std::max(trim->y - b, a.y),
                       std::min(right(*trim) + b, right(a)), std::min(top(*trim) + b, top(a)));
      // An empty overlap is discarded and the chosen box stays.
      if (g.width > 0 && g.height > 0) grown = g;
    }
    region = grown;
    if (trim && kind != BleedBox && bleed_included &&
        job.source_sizing == SourceSizing::PreserveOriginalSize &&
        inside(*trim, a, kInsideTolerance)) {
      const bool visible_bleed =
          a.x < trim->x - kInsideTolerance || a.y < trim->y - kInsideTolerance ||
          right(a) > right(*trim) + kInsideTolerance || top(a) > top(*trim) + kInsideTolerance;
      if (visible_bleed) {
        // The visible page already shows something beyond the trim on at least one side, so all of
        // it is used.
        region = a;
      } else if (inside(a, m, kInsideTolerance) && inside(m, a, kInsideTolerance)) {
        // Crop and media box agree within the tolerance, so there is nothing hidden to bring in.
        region = grown;
      } else {
        // The crop box cuts at the trim while the media box differs from it, so the region is
        // taken from the media box.
        region = m;
      }
    }
    if (inside(region, a, kInsideTolerance)) {
      frame = a;
    } else {
      // The region reaches outside the visible page, so the frame grows to hold both the media box
      // and the region.
      frame = from_corners(std::min(m.x, region.x), std::min(m.y, region.y),
                           std::max(right(m), right(region)), std::max(top(m), top(region)));
    }
  }

  SourcePageGeometry out;
  out.transform = {1, 0, 0, 1, 0.0 - frame.x, 0.0 - frame.y};  // 0 − v: no negative zero
  out.frame_width = frame.width;
  out.frame_height = frame.height;
  out.placed = {region.x - frame.x, region.y - frame.y, region.width, region.height};
  if (trim) {
    const PageBox& r = out.placed;
    const double tx = trim->x - frame.x, ty = trim->y - frame.y;
    // Trim relative to the placed region and held inside it. For a region of 5 to 113 and a trim
    // of 10 to 110, x0 is 5 and x1 is 105.
    const double x0 = std::clamp(tx - r.x, 0.0, r.width);
    const double y0 = std::clamp(ty - r.y, 0.0, r.height);
    const double x1 = std::clamp(x0 + trim->width, x0, r.width);
    const double y1 = std::clamp(y0 + trim->height, y0, r.height);
    // A trim with nothing left inside the region is left out and not reported as an empty
    // rectangle.
    if (x0 < x1 && y0 < y1) out.trim = Rect{x0, y0, x1, y1};
  }
  return out;
}

}  // namespace tunsel::pdf::impose
