/*
 * Reads the boxes of a page from its dictionary and its ancestors, in two ways. page_box returns
 * the first box found from a list of kinds, as a corner with width and height, and explains a
 * failure in words. read_page_boxes collects the boxes, unit and rotation together, fills in
 * defaults and checks how the boxes lie within each other. Both first ask the document whether the
 * page's boxes can be measured, because the numbers read later cannot show that.
 */
#include "tunsel-pdf/edit/page_boxes.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

namespace {

// A direct Integer (converted exactly) or Real (widened); a reference does not count.
std::optional<double> direct_number(const Object& item) {
  if (item.is_reference()) return std::nullopt;
  return item.as_number();
}

// A number read through single precision, as the reader and writer keep them.
std::optional<double> single_number(const Object& item) {
  // Rounding gives a Real of 0.1 the value 0.100000001490116. References are not refused here, so
  // callers resolve the item beforehand.
  if (auto i = item.as_int()) return static_cast<double>(static_cast<float>(*i));
  if (auto r = item.as_number()) return static_cast<double>(static_cast<float>(*r));
  return std::nullopt;
}

// The node `id` as a dictionary (no stream), or nothing.
std::optional<Object> dictionary_node(const EditDocument& doc, ObjectId id) {
  auto node = follow_reference(doc, doc.reference(id));
  if (!node || node->is_stream() || !node->is_dict()) return std::nullopt;
  return node;
}

// Shared edges count as inside, so a TrimBox equal to the MediaBox passes.
bool inside(const Rect& inner, const Rect& outer) {
  return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

}  // namespace

std::string_view page_box_key(PageBoxKind kind) {
  switch (kind) {
    case PageBoxKind::MediaBox: return "MediaBox";
    case PageBoxKind::CropBox: return "CropBox";
    case PageBoxKind::BleedBox: return "BleedBox";
    case PageBoxKind::TrimBox: return "TrimBox";
    case PageBoxKind::ArtBox: return "ArtBox";
  }
  return "MediaBox";
}

PdfEditError invalid_page_box_error() {
  return PdfEditError{"invalid-page-box",
                      "Page boxes must be finite rectangles, with TrimBox inside MediaBox."};
}

// The kinds are tried in the order given. A kind that is absent or not an array is skipped, but
// one that is an array with bad contents ends the search with an error, and later kinds are not
// tried.
std::expected<std::pair<PageBoxKind, PageBox>, std::string> page_box(
    const EditDocument& doc, ObjectId page, std::span<const PageBoxKind> kinds) {
  // A box past the coordinate limit reads as a wrapped number through the object model.
  if (auto reason = doc.document().page_box_error(page)) {
    return std::unexpected(std::move(*reason));
  }
  auto object = get_object_checked(doc, doc.reference(page));
  if (!object) return std::unexpected("Failed to read page object: " + object.error().message);
  auto dict = resolve_object(doc, *object);
  if (!dict) return std::unexpected(std::string("Page object is not a dictionary"));
  for (PageBoxKind kind : kinds) {
    const std::string_view key = page_box_key(kind);
    auto items = inherited_page_value(doc, *dict, key);
    if (!items) continue;
    // Entries after the fourth are ignored.
    if (items->size() < 4)
      return std::unexpected(fmt::format("{} does not contain four coordinates", key));
    double v[4];
    static constexpr const char* kCorner[4] = {"x0", "y0", "x1", "y1"};
    for (std::size_t i = 0; i < 4; ++i) {
      auto n = direct_number((*items)[i]);
      if (!n) return std::unexpected(fmt::format("Invalid {} {}", key, kCorner[i]));
      v[i] = *n;
    }
    // Opposite corners may come in either order: [600 800 0 0] gives x 0, y 0, width 600 and
    // height 800.
    const PageBox box{std::min(v[0], v[2]), std::min(v[1], v[3]), std::abs(v[2] - v[0]),
                      std::abs(v[3] - v[1])};
    // Written as a negated comparison so that a width or height that is not a number is refused
    // too.
    if (!(box.width > 0) || !(box.height > 0)) {
      return std::unexpected(fmt::format("{} must have non-zero width and height", key));
    }
    return std::pair{kind, box};
  }
  // Lists what was looked for, for example "Page is missing MediaBox/CropBox".
  std::string keys;
  for (PageBoxKind kind : kinds) {
    if (!keys.empty()) keys += "/";
    keys += page_box_key(kind);
  }
  return std::unexpected("Page is missing " + keys);
}

std::optional<Object> inherited_page_attribute(const EditDocument& doc, ObjectId page,
                                               std::string_view key) {
  ObjectId current = page;
  // The count bounds the climb, so a Parent chain that loops ends with no value instead of running
  // on.
  for (std::size_t examined = 0; examined < limits::kMaxInheritanceNodes; ++examined) {
    auto node = dictionary_node(doc, current);
    if (!node) return std::nullopt;
    // The first node holding the key decides, even if its reference leads nowhere; the climb does
    // not go on from there.
    if (auto value = dictionary_entry(*node, key)) return follow_reference(doc, *value);
    auto parent = dictionary_entry(*node, "Parent");
    if (!parent || !parent->is_reference()) return std::nullopt;
    current = *parent->id();
  }
  return std::nullopt;
}

// Both the array and its items may be references, unlike in page_box. The corners keep their
// stored order, so a MediaBox written high corner first gets a negative size and fails the size
// check in read_page_boxes.
std::optional<Rect> rect_from_object(const EditDocument& doc, const Object& object) {
  auto array = follow_reference(doc, object);
  if (!array || array->is_stream() || !array->is_array() || array->size() != 4) {
    return std::nullopt;
  }
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto item = follow_reference(doc, array->at(i));
    auto n = item ? single_number(*item) : std::nullopt;
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  return Rect{v[0], v[1], v[2], v[3]};
}

EditResult<PageBoxes> read_page_boxes(const EditDocument& doc, ObjectId page) {
  // A box past the coordinate limit reads as a wrapped number through the object model.
  if (doc.document().page_box_error(page)) return std::unexpected(invalid_page_box_error());
  PageBoxes boxes;
  auto media_value = inherited_page_attribute(doc, page, "MediaBox");
  auto media = media_value ? rect_from_object(doc, *media_value) : std::nullopt;
  if (!media) return std::unexpected(invalid_page_box_error());
  boxes.media = *media;

  // Without a CropBox the whole MediaBox is visible.
  boxes.crop = boxes.media;
  if (auto crop_value = inherited_page_attribute(doc, page, "CropBox")) {
    auto crop = rect_from_object(doc, *crop_value);
    if (!crop) return std::unexpected(invalid_page_box_error());
    // Keeps the part the two boxes share: a CropBox of [-10 20 700 790] on a MediaBox of [0 0 600
    // 800] becomes [0 20 600 790].
    boxes.crop = Rect{std::max(crop->x0, media->x0), std::max(crop->y0, media->y0),
                      std::min(crop->x1, media->x1), std::min(crop->y1, media->y1)};
  }
  // Refuses an empty or reversed MediaBox as well as a CropBox that lies outside it, since their
  // shared part then has no positive size.
  if (!(boxes.crop.x1 - boxes.crop.x0 > 0) || !(boxes.crop.y1 - boxes.crop.y0 > 0)) {
    return std::unexpected(invalid_page_box_error());
  }

  // TrimBox, BleedBox and UserUnit are read from the page alone, whereas MediaBox, CropBox and
  // Rotate may come from an ancestor.
  auto node = dictionary_node(doc, page);
  if (!node) return std::unexpected(invalid_page_box_error());
  boxes.trim = boxes.crop;
  if (auto trim_value = dictionary_entry(*node, "TrimBox")) {
    auto trim = rect_from_object(doc, *trim_value);
    if (!trim) return std::unexpected(invalid_page_box_error());
    boxes.trim = *trim;
  }
  // An explicit TrimBox may reach beyond the CropBox, but not beyond the MediaBox. The default
  // taken from the clipped CropBox passes by construction.
  if (!inside(boxes.trim, boxes.media)) return std::unexpected(invalid_page_box_error());
  if (auto bleed_value = dictionary_entry(*node, "BleedBox")) {
    auto bleed = rect_from_object(doc, *bleed_value);
    // The BleedBox must surround the TrimBox; it is not compared with the MediaBox. Without the
    // entry the field keeps its initial value.
    if (!bleed || !inside(boxes.trim, *bleed)) return std::unexpected(invalid_page_box_error());
    boxes.bleed = *bleed;
  }

  if (auto unit_value = dictionary_entry(*node, "UserUnit")) {
    auto unit = follow_reference(doc, *unit_value);
    auto n = unit ? single_number(*unit) : std::nullopt;
    // A unit that is present but unusable is an error here and is not replaced by a default.
    if (!n || !std::isfinite(*n) || !(*n > 0)) return std::unexpected(invalid_page_box_error());
    boxes.user_unit = *n;
  }

  if (auto rotate = inherited_page_attribute(doc, page, "Rotate")) {
    auto degrees = rotate->as_int();
    if (!degrees) return std::unexpected(invalid_page_box_error());
    if (*degrees % 90 != 0) {
      return edit_failure("invalid-page-box", "Rotate must be a multiple of 90 degrees.");
    }
    // The remainder keeps the sign of the angle, so 360 is added before reducing again: -90 gives
    // 270 and 450 gives 90.
    const std::int64_t reduced = ((*degrees % 360) + 360) % 360;
    boxes.rotate = static_cast<int>(reduced);
  }
  return boxes;
}

}  // namespace tunsel::pdf
