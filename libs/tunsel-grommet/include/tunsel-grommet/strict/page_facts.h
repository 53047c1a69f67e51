// Page facts: the inheritable entries carried down the page tree and the record of each page
// (boxes, rotation, user unit, content streams, resources and the highest object number it
// refers to).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-grommet/strict/object_fetch.h"

namespace tunsel::grommet {

// In default user space units, x0 <= x1, y0 <= y1.
using BoxRect = Rect;

struct ResourceFacts {
  std::optional<std::uint32_t> highest_reference;
  bool default_cmyk = false, default_rgb = false, default_gray = false;
};

// A /Resources value as written, with the facts slot shared by every page inheriting it.
struct ResourcesSlot {
  PdfObject value;
  std::optional<ResourceFacts> facts;
};

struct InheritedAttributes {
  std::shared_ptr<ResourcesSlot> resources;
  SharedObject media_box;  // after resolve_box_value
  SharedObject crop_box;
  SharedObject rotate;  // resolved
};

enum class ContentsForm { None, Single, DirectArray, IndirectArray };
std::string_view contents_form_name(ContentsForm form);

struct PageRecord {
  std::uint64_t index = 0;
  ObjRef page;
  ObjRef parent;
  PdfDict dictionary;
  ObjectLocation location;
  BoxRect media_box;
  std::optional<BoxRect> crop_box, trim_box, bleed_box;
  double user_unit = 1.0;
  std::uint16_t rotate = 0;
  std::vector<ObjRef> contents;
  ContentsForm contents_form = ContentsForm::None;
  std::optional<ObjRef> contents_array;  // IndirectArray
  std::shared_ptr<ResourcesSlot> resources;
  bool default_cmyk = false, default_rgb = false, default_gray = false;
  std::optional<std::uint32_t> highest_reference;
};

// The caches of one page-tree walk.
struct WalkContext {
  StrictDocument& document;
  std::map<ObjRef, ResourceFacts> resource_facts;
  std::map<ObjRef, ResourceFacts> color_spaces;  // the three Default flags only
};

Strict<SharedObject> resolve_box_value(StrictDocument& document, const PdfObject& value);
std::optional<BoxRect> parse_box(const PdfObject& value);
bool box_is_valid(const BoxRect& box, const std::optional<BoxRect>& bound);
Strict<InheritedAttributes> read_inherited_attributes(StrictDocument& document,
                                                      const InheritedAttributes& parent,
                                                      const PdfDict& dict);
Strict<PageRecord> read_page_attributes(WalkContext& context, std::uint64_t index, ObjRef page,
                                        ObjRef parent, const FetchedObject& fetched,
                                        const InheritedAttributes& inherited);

}  // namespace tunsel::grommet
