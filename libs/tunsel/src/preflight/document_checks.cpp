/*
 * Checks a PDF for fonts that are not embedded, annotations that print, file attachments and risky
 * transparency, and appends a finding for each problem. Each check asks the profile for its
 * severity first and does nothing when the profile gives none. Fonts need two steps:
 * collect_document_fonts builds one table for the whole document, and check_page_fonts then looks
 * up the fonts whose glyphs a page shows. Transparency is judged both per page and over the
 * document's form groups, and both use page_blending_space to reduce a group's colour space to a
 * short code.
 */
#include "tunsel/preflight/document_checks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "pdf_text.h"
#include "platform/pdf/font.h"
#include "platform/pdf/object_walk.h"
#include "tunsel/display_list_queries.h"
#include "tunsel/page_geometry.h"
#include "tunsel/transparent_images.h"

namespace tunsel::preflight {
namespace {

using platform::pdf::Object;

// Transparent images of one page tested for a solid background.
constexpr std::size_t kMaxScannedImages = 16;

// Names are compared exactly, after inspect_font has cut off a subset prefix. A match only sets
// the standard_14 value of a finding; it does not suppress the finding.
constexpr std::array<std::string_view, 14> kStandard14 = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats",
};

// A font program sits under one of three keys depending on its format, so any one of them is
// enough.
bool has_font_file(const Object& descriptor) {
  return !descriptor.get("FontFile").is_null() || !descriptor.get("FontFile2").is_null() ||
         !descriptor.get("FontFile3").is_null();
}

// Accepts any object and adds a table entry only when it turns out to be a font of a known
// subtype. The same font may be reached several times during the document walk; it then has the
// same key and its entry is simply written again.
void inspect_font(const Object& candidate, FontTable& table) {
  const Object dict = candidate.resolve();
  if (!dict.is_dict()) return;
  // A dictionary of Type Font, or one with a BaseFont.
  if (!dict.get("Type").is_name("Font") && dict.get("BaseFont").is_null()) return;
  const std::string subtype = dict.get("Subtype").as_name().value_or("");
  bool embedded = false;
  if (subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType" ||
      subtype == "OpenType") {
    embedded = has_font_file(dict.get("FontDescriptor"));
  } else if (subtype == "Type3") {
    // The glyphs of a Type3 font are drawn by procedures in the font itself, so there is no
    // outside font program that could be absent.
    embedded = true;
  } else if (subtype == "Type0") {
    // A Type0 font has no descriptor of its own; the font file hangs on its first descendant font.
    embedded = has_font_file(dict.get("DescendantFonts").at(0).get("FontDescriptor"));
  } else {
    // Descendant CID fonts also end here, although they are of Type Font. They are judged through
    // their Type0 parent and get no entry of their own.
    return;
  }
  std::string name = dict.get("BaseFont").as_name().value_or("(no name)");
  // A subset font carries a six-character tag and a plus sign: ABCDEF+Helvetica becomes Helvetica.
  // A plus sign anywhere else leaves the name as it is, because only the position of the first one
  // is tested.
  if (name.find('+') == 6) name = name.substr(7);
  // The key is built from the font's identity and not from its name, so two different fonts that
  // share a name stay apart. The glyph map given to check_page_fonts must use the same keys.
  const platform::pdf::FontIdentity id = platform::pdf::font_identity(dict);
  table[FontKey{id.lo, id.hi}] = FontInfo{std::move(name), subtype, embedded};
}

// Fonts written directly inside a resource dictionary are not indirect objects, so the document
// walk does not hand them over by themselves. They are found here through the dictionary that
// holds them.
void inspect_font_resources(const Object& dict, FontTable& table) {
  const Object fonts = dict.get("Font");
  if (!fonts.is_dict()) return;
  for (std::size_t i = 0; i < fonts.size(); ++i) inspect_font(fonts.value_at(i), table);
}

// Maps a PDF rectangle through t and returns the upright box around the result. The corners may be
// given in either order, and an entry that is not a number counts as 0. Four corners are needed
// because a rotation changes which one is the smallest: [0 0 10 20] under (x, y) -> (y, -x)
// becomes (0, -10, 20, 0).
Rect display_rect(const Affine& t, const Object& rect) {
  double v[4] = {};
  for (int i = 0; i < 4; ++i) v[i] = rect.at(static_cast<std::size_t>(i)).as_number().value_or(0);
  const Point corners[4] = {{std::min(v[0], v[2]), std::min(v[1], v[3])},
                            {std::max(v[0], v[2]), std::min(v[1], v[3])},
                            {std::min(v[0], v[2]), std::max(v[1], v[3])},
                            {std::max(v[0], v[2]), std::max(v[1], v[3])}};
  Rect out{};
  for (int i = 0; i < 4; ++i) {
    const Point p = t.apply(corners[i]);
    // The first corner starts the box. Growing it from the zeros of out would draw the origin into
    // every result.
    if (i == 0) {
      out = {p.x, p.y, p.x, p.y};
    } else {
      out = {std::min(out.x0, p.x), std::min(out.y0, p.y), std::max(out.x1, p.x),
             std::max(out.y1, p.y)};
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

// Turns a code from page_blending_space into words for a message. Findings keep the code itself in
// their values, so the wording can change without touching those.
std::string shown_space(std::string_view code) {
  if (code == "rgb") return "RGB";
  if (code == "gray") return "gray";
  if (code == "cmyk") return "CMYK";
  if (code == "not-set") return "not set";
  return "another space";
}

std::string space_of_array(const Object& cs) {
  const Object first = cs.at(0);
  if (first.is_name("CalRGB")) return "rgb";
  if (first.is_name("CalGray")) return "gray";
  if (first.is_name("ICCBased")) {
    // An ICC profile is classed by its number of components alone: 1 is gray, 3 is rgb, 4 is cmyk.
    // A missing or non-integer N reads as 0 and ends as other.
    const Object n = cs.at(1).get("N");
    switch (n.as_int().value_or(0)) {
      case 1: return "gray";
      case 3: return "rgb";
      case 4: return "cmyk";
      default: return "other";
    }
  }
  return "other";
}

// A group counts as transparent even at full opacity and with normal blending. This test only
// decides which items widen the finding's box in check_transparent_images.
bool item_transparent(const DisplayItem& item) {
  return item.opacity < 1 || item.blend_mode != BlendMode::Normal || item.soft_mask ||
         item.paint.kind() == PaintKind::Group;
}

}  // namespace

FontTable collect_document_fonts(const platform::pdf::Document& document) {
  FontTable table;
  // The walk does not say what role an object has, so each dictionary is tried as a font, as a
  // resource dictionary and as the owner of a Resources entry. Fonts used by no page also enter
  // the table; they do no harm, because check_page_fonts starts from the glyphs of the page.
  platform::pdf::for_each_indirect_object(document,
                                          [&](platform::pdf::ObjectId, const Object& object) {
                                            if (!object.is_dict()) return;
                                            inspect_font(object, table);
                                            inspect_font_resources(object, table);
                                            const Object resources = object.get("Resources");
                                            if (resources.is_dict())
                                              inspect_font_resources(resources, table);
                                          });
  return table;
}

void check_page_fonts(const FontTable& fonts,
                      const std::unordered_map<FontKey, FontTextBounds, FontKeyHash>& glyphs,
                      const Profile& profile, std::uint64_t page_number,
                      std::vector<PreflightFinding>& findings) {
  const auto severity = profile.severity_of(CheckId::FontNotEmbedded);
  if (!severity) return;
  // These pointers lead into the two maps passed in. They stay valid because neither map changes
  // during this call.
  std::vector<std::pair<const FontInfo*, const FontTextBounds*>> missing;
  for (const auto& [key, bounds] : glyphs) {
    const auto it = fonts.find(key);
    // A font that is absent from the table is passed over: nothing is known about its embedding,
    // so no finding is made.
    if (it != fonts.end() && !it->second.embedded) missing.emplace_back(&it->second, &bounds);
  }
  // The page's map has no order of its own: equal names are put in the order of their boxes
  // so that the result never depends on hashing.
  std::stable_sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) {
    if (a.first->name != b.first->name) return a.first->name < b.first->name;
    const FontTextBounds& ba = *a.second;
    const FontTextBounds& bb = *b.second;
    return std::tie(ba.y0, ba.x0, ba.y1, ba.x1, ba.glyphs) <
           std::tie(bb.y0, bb.x0, bb.y1, bb.x1, bb.glyphs);
  });
  for (const auto& [info, bounds] : missing) {
    PreflightFinding& f = append_finding(
        findings, CheckId::FontNotEmbedded, *severity, page_number,
        "The font " + info->name + " is not embedded (" +
            count_noun(bounds->glyphs, "glyph", "glyphs") +
            "). The RIP uses another font, so the text can change its shape and width.");
    // The box covers the glyphs shown in this font on the page, so the finding points at the text
    // and not at the whole page.
    f.bbox = rounded_page_box(bounds->x0, bounds->y0, bounds->x1, bounds->y1);
    const bool standard =
        std::find(kStandard14.begin(), kStandard14.end(), info->name) != kStandard14.end();
    f.values.emplace_back("font", FindingValue::text(info->name));
    f.values.emplace_back("subtype", FindingValue::text(info->subtype));
    f.values.emplace_back("standard_14", FindingValue::flag(standard));
    f.values.emplace_back("glyphs", FindingValue::count(bounds->glyphs));
  }
}

// Reports each annotation that would come out in print, form fields included. Annotations without
// a flags entry are skipped, since the Print flag is off by default.
void check_printing_annotations(const platform::pdf::PageEntry& page, const Profile& profile,
                                std::uint64_t page_number,
                                std::vector<PreflightFinding>& findings) {
  const auto severity = profile.severity_of(CheckId::PrintingAnnotations);
  if (!severity) return;
  const Object annots = page.dict.get("Annots");
  if (!annots.is_array()) return;
  // An annotation's Rect is in the PDF's own page coordinates. This transform brings it into the
  // display coordinates that the boxes of findings use.
  const Affine to_page = page_geometry(page).page_transform;
  for (std::size_t i = 0; i < annots.size(); ++i) {
    const Object annot = annots.at(i);
    if (!annot.is_dict()) continue;
    const Object flags_entry = annot.get("F");
    if (flags_entry.is_null()) continue;
    const std::int64_t flags = flags_entry.as_int().value_or(0);
    // Value 4 is the Print flag and value 2 the Hidden flag. Flags of 4 are reported; flags of 6
    // are not, because a hidden annotation does not print even with the Print flag set.
    if ((flags & 4) == 0 || (flags & 2) != 0) continue;
    const std::string subtype = annot.get("Subtype").as_name().value_or("(none)");
    const bool widget = subtype == "Widget";
    PreflightFinding& f = append_finding(
        findings, CheckId::PrintingAnnotations, *severity, page_number,
        widget ? std::string("A form field has the Print flag. Flatten it if it belongs to the "
                             "artwork, or remove it.")
               : "A " + subtype +
                     " annotation has the Print flag. Flatten it if it belongs to the artwork, "
                     "or remove it.");
    const Object rect = annot.get("Rect");
    // An annotation without a Rect array is still reported, only without a box.
    if (rect.is_array()) {
      const Rect r = display_rect(to_page, rect);
      f.bbox = rounded_page_box(r.x0, r.y0, r.x1, r.y1);
    }
    f.values.emplace_back("subtype", FindingValue::text(subtype));
    f.values.emplace_back("flags", FindingValue::count(static_cast<std::uint64_t>(flags)));
    f.values.emplace_back("form_field", FindingValue::flag(widget));
  }
}

void check_file_attachments(const platform::pdf::Document& document, const Profile& profile,
                            std::vector<PreflightFinding>& findings) {
  const auto severity = profile.severity_of(CheckId::FileAttachments);
  if (!severity) return;
  // The count covers every file specification, while names holds each distinct name once. Two
  // specifications of the same file give a count of 2 and one name.
  std::uint64_t count = 0;
  std::vector<std::string> names;
  platform::pdf::for_each_indirect_object(
      document, [&](platform::pdf::ObjectId, const Object& object) {
        if (!object.is_dict() || object.is_stream()) return;
        const Object type = object.get("Type");
        if (!type.is_name("Filespec") && !type.is_name("F")) return;
        ++count;
        // UF, the Unicode name, is preferred over F. The loop ends at the first key that holds a
        // string, so F is read only when UF is not a string.
        for (const char* key : {"UF", "F"}) {
          const auto bytes = object.get(key).as_string();
          if (!bytes) continue;
          std::string name = detail::file_name_text(*bytes);
          if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
          }
          break;
        }
      });
  if (count == 0) return;
  PreflightFinding& f = append_finding(
      findings, CheckId::FileAttachments, *severity, std::nullopt,
      "The file has " + count_noun(count, "attached or linked file", "attached or linked files") +
          (names.empty() ? "" : ": " + join(names)) +
          ". A print file must contain everything that prints.");
  f.values.emplace_back("count", FindingValue::count(count));
  // The names are moved away here, so this has to stay after the message that joins them.
  f.values.emplace_back("names", FindingValue::text_list(std::move(names)));
}

// Works for a page and for a form alike, since both keep their group under the same key. The
// answer is rgb, gray, cmyk, other or not-set; not-set covers a missing transparency group as well
// as a group without a usable colour space. The callers compare these strings literally, so a new
// code must be added there too.
std::string page_blending_space(const Object& dict) {
  const Object group = dict.get("Group");
  if (!group.is_dict() || !group.get("S").is_name("Transparency")) return "not-set";
  const Object cs = group.get("CS");
  if (const auto name = cs.as_name()) {
    if (*name == "DeviceRGB" || *name == "CalRGB") return "rgb";
    if (*name == "DeviceGray" || *name == "CalGray") return "gray";
    if (*name == "DeviceCMYK") return "cmyk";
    return "other";
  }
  if (cs.is_array()) return space_of_array(cs);
  return "not-set";
}

// Looks at the form groups of the whole document, not only at those the checked pages use. The
// caller therefore has to say whether the checked pages have transparency, which makes this check
// run after the pages are recorded.
void check_transparency_groups(const platform::pdf::Document& document, const Profile& profile,
                               bool transparency_on_pages,
                               std::vector<PreflightFinding>& findings) {
  const auto severity = profile.severity_of(CheckId::Transparency);
  if (!severity) return;
  std::uint64_t count = 0;
  std::vector<std::string> spaces;
  platform::pdf::for_each_indirect_object(
      document, [&](platform::pdf::ObjectId, const Object& object) {
        if (!object.is_stream() || !object.get("Subtype").is_name("Form")) return;
        std::string space = page_blending_space(object);
        // Groups that blend in CMYK, or that name no space of their own, are not counted.
        if (space != "other" && space != "gray" && space != "rgb") return;
        ++count;
        if (std::find(spaces.begin(), spaces.end(), space) == spaces.end()) {
          spaces.push_back(std::move(space));
        }
      });
  if (count == 0) return;
  PreflightFinding& f = append_finding(
      findings, CheckId::Transparency, transparency_on_pages ? Severity::Warning : *severity,
      std::nullopt,
      count_noun(count, "form transparency group", "form transparency groups") + " blend in " +
          join(spaces) + ". " +
          (transparency_on_pages
               ? "The checked pages use transparency. Some RIPs can change CMYK colors in these "
                 "groups."
               : "No transparency was recorded on the checked pages."));
  f.values.emplace_back("form_groups", FindingValue::count(count));
  f.values.emplace_back("blending_spaces", FindingValue::text_list(std::move(spaces)));
  f.values.emplace_back("transparency_on_checked_pages", FindingValue::flag(transparency_on_pages));
}

// Makes at most one finding for a page, covering all its transparency. Images are gathered first,
// then tested against their background, and the strongest result picks the message: images on a
// solid background, then a blending space other than CMYK, then plain use of transparency.
void check_transparent_images(const RecordedPage& page, const Object& page_dict,
                              const Profile& profile, std::uint64_t page_number, double dpi,
                              std::vector<PreflightFinding>& findings) {
  const auto severity = profile.severity_of(CheckId::Transparency);
  if (!severity) return;
  const auto& items = page.display_list.items;
  ObjectCounts counts;
  count_page_objects(items, counts);
  const std::uint64_t objects = counts.with_opacity + counts.with_blend_mode +
                                counts.transparency_groups + counts.with_soft_mask;
  std::vector<TransparentImage> images;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The index passed on is that of the top-level item, also for images nested inside it. The
    // indices in images therefore never decrease, and the walk below depends on that.
    collect_transparent_images_walk(items[i], i, TransparencyWalkState{}, images);
  }
  if (objects == 0 && images.empty()) return;

  const std::string space = page_blending_space(page_dict);
  std::uint64_t on_solid = 0;
  // With a CMYK blending space the backgrounds are not examined, so on_solid stays 0 and the first
  // message cannot be chosen.
  if (space != "cmyk") {
    // Only the first 16 images are tested. A page with 40 of them reports 40 transparent images
    // but at most 16 on a solid background.
    const std::size_t scanned = std::min(images.size(), kMaxScannedImages);
    for (std::size_t i = 0; i < scanned; ++i) {
      if (image_backdrop_inks(page, images[i], dpi)) ++on_solid;
    }
  }
  const std::string shown = shown_space(space);

  std::optional<Rect> area;
  // This cursor moves through images in step with items, so the list is passed once instead of
  // being searched for each item.
  std::size_t next_image = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool holds_image = false;
    while (next_image < images.size() && images[next_image].item_index < i) ++next_image;
    holds_image = next_image < images.size() && images[next_image].item_index == i;
    if (!item_transparent(items[i]) && !holds_image) continue;
    const Rect& b = items[i].bbox;
    // The area unites the boxes of top-level items that are transparent or contain a transparent
    // image. It starts empty and not as a zero box, which would pull in the page origin.
    area = area ? Rect{std::min(area->x0, b.x0), std::min(area->y0, b.y0), std::max(area->x1, b.x1),
                       std::max(area->y1, b.y1)}
                : b;
  }

  Severity s = *severity;
  std::string message;
  if (on_solid > 0) {
    s = Severity::Warning;
    message = (on_solid == 1 ? std::string("1 transparent image lies")
                             : std::to_string(on_solid) + " transparent images lie") +
              " on a solid background, and the blending space is " + shown +
              ". Some RIPs change the colors there. Run `tunsel transparency` for details.";
  } else if (space == "rgb" || space == "gray" || space == "other") {
    // A space of not-set does not come here. It falls through to the neutral message and keeps the
    // profile's severity, as cmyk does.
    s = Severity::Warning;
    message = "The page uses transparency and blends in " + shown +
              ". Some RIPs convert the colors of the page through " + shown + ".";
  } else {
    message = "The page uses transparency (" +
              count_noun(objects + images.size(), "object", "objects") +
              "). The blending space is " + shown + ".";
  }
  PreflightFinding& f =
      append_finding(findings, CheckId::Transparency, s, page_number, std::move(message));
  if (area) {
    const double x0 = std::max(area->x0, 0.0), y0 = std::max(area->y0, 0.0);
    // The area is cut to the page, and the far edge is never allowed before the near one. An item
    // from 650 to 700 on a page 600 wide gives x0 650 and x1 650, a box of zero width instead of a
    // negative one.
    const double x1 = std::max(std::min(area->x1, page.width_pt), x0);
    const double y1 = std::max(std::min(area->y1, page.height_pt), y0);
    f.bbox = rounded_page_box(x0, y0, x1, y1);
  }
  f.values.emplace_back("objects", FindingValue::count(objects));
  f.values.emplace_back("transparent_images", FindingValue::count(images.size()));
  f.values.emplace_back("on_solid_background", FindingValue::count(on_solid));
  f.values.emplace_back("blending_space", FindingValue::text(space));
  f.values.emplace_back("rip_risk", FindingValue::flag(on_solid > 0));
}

}  // namespace tunsel::preflight
