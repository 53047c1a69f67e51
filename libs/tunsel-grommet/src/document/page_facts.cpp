/*
 * Builds the record for one page: its boxes, rotation, unit, content references, resource flags
 * and highest referenced object number. Inherited values arrive from the parent node, are
 * overridden by the page's own dictionary, and are then parsed and checked. Resource facts are
 * remembered in the shared slot and, by reference, in the walk context, so pages that share
 * resources do not scan them again. A missing or invalid media box or a bad rotation fails the
 * page, while other malformed boxes are left empty.
 */
#include "tunsel-grommet/strict/page_facts.h"

#include <cmath>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {
namespace {

StrictError unsupported(std::string message) {
  return StrictError::unsupported_structure(std::move(message));
}

// Records only whether the default keys are present, without looking at their values. The highest
// reference is left unset here; read_resource_facts fills it in.
Strict<ResourceFacts> read_default_color_spaces(WalkContext& context, const PdfDict& resources) {
  ResourceFacts flags;
  const PdfObject* cs = dict_get(resources, "ColorSpace");
  if (cs == nullptr) return flags;
  const ObjRef* ref = cs->as_ref();
  if (ref != nullptr) {
    if (auto found = context.color_spaces.find(*ref); found != context.color_spaces.end()) {
      return found->second;
    }
  }
  auto value = resolve_shared(context.document, *cs);
  if (!value) return std::unexpected(value.error());
  if (const auto* d = (*value)->as_dict()) {
    flags.default_cmyk = dict_has(*d, "DefaultCMYK");
    flags.default_rgb = dict_has(*d, "DefaultRGB");
    flags.default_gray = dict_has(*d, "DefaultGray");
  }
  // Stored under the first reference, even if more were followed, and only after a successful
  // read. A target that is not a dictionary is remembered too, with no flags set.
  if (ref != nullptr) context.color_spaces.emplace(*ref, flags);
  return flags;
}

// Two levels of memory are used: the slot serves pages that inherit the same entry, and the
// context map serves separate entries that name the same object.
Strict<ResourceFacts> read_resource_facts(WalkContext& context, ResourcesSlot& slot) {
  if (slot.facts) return *slot.facts;
  ResourceFacts facts;
  const PdfObject& v = slot.value;
  if (const ObjRef* ref = v.as_ref()) {
    if (auto found = context.resource_facts.find(*ref); found != context.resource_facts.end()) {
      facts = found->second;
    } else {
      auto fetched = fetch_xref_object(context.document, ref->num, ref->generation);
      if (!fetched) return std::unexpected(fetched.error());
      SharedObject w = *fetched ? (*fetched)->value : std::make_shared<const PdfObject>(PdfNull{});
      // Scans the reference along with its target, so the object holding the resources counts as
      // well. A reference to 12 whose dictionary mentions 40 gives 40; if it mentions only 5, the
      // result is 12.
      const PdfObject pair[2] = {v, *w};
      facts.highest_reference = highest_referenced_object(pair);
      SharedObject dict_value = w;
      // The scan above covers the first target only. The flags need the dictionary at the end of
      // the chain, so further references are followed here.
      if (w->as_ref() != nullptr) {
        auto resolved = resolve_shared(context.document, *w);
        if (!resolved) return std::unexpected(resolved.error());
        dict_value = *resolved;
      }
      if (const auto* d = dict_value->as_dict()) {
        auto flags = read_default_color_spaces(context, *d);
        if (!flags) return std::unexpected(flags.error());
        facts.default_cmyk = flags->default_cmyk;
        facts.default_rgb = flags->default_rgb;
        facts.default_gray = flags->default_gray;
      }
      context.resource_facts.emplace(*ref, facts);
    }
  } else if (const auto* d = v.as_dict()) {
    auto flags = read_default_color_spaces(context, *d);
    if (!flags) return std::unexpected(flags.error());
    facts.default_cmyk = flags->default_cmyk;
    facts.default_rgb = flags->default_rgb;
    facts.default_gray = flags->default_gray;
    facts.highest_reference = highest_referenced_object(std::span<const PdfObject>(&v, 1));
  } else {
    facts.highest_reference = highest_referenced_object(std::span<const PdfObject>(&v, 1));
  }
  slot.facts = facts;
  return facts;
}

// What a page's /Contents amounts to: stream references in drawing order, plus the form they were
// written in. array_ref is set only for an indirect array.
struct Contents {
  std::vector<ObjRef> refs;
  ContentsForm form = ContentsForm::None;
  std::optional<ObjRef> array_ref;
};

Strict<void> add_contents_elements(const PdfArray& array, std::uint64_t page_number,
                                   Contents& out) {
  for (const auto& e : array) {
    // Nulls are dropped without leaving a gap, so positions in refs may differ from those in the
    // array. The references are recorded but not fetched.
    if (e.is_null()) continue;
    if (const ObjRef* r = e.as_ref()) {
      out.refs.push_back(*r);
      continue;
    }
    return std::unexpected(unsupported(
        fmt::format("a /Contents entry of page {} is a {}", page_number, type_name(e))));
  }
  return {};
}

Strict<Contents> read_page_contents(StrictDocument& document, const PdfDict& page,
                                    std::uint64_t index) {
  const std::uint64_t n = index + 1;
  Contents out;
  const PdfObject* contents = dict_get(page, "Contents");
  if (contents == nullptr || contents->is_null()) return out;
  if (const ObjRef* r = contents->as_ref()) {
    auto fetched = fetch_xref_object(document, r->num, r->generation);
    if (!fetched) return std::unexpected(fetched.error());
    // Declared in this scope so that value can refer to it safely when the object is missing.
    const PdfObject null_value{PdfNull{}};
    const PdfObject& value = *fetched ? *(*fetched)->value : null_value;
    // A reference to a missing or null object still counts as a single content and is kept in
    // refs. The fetch takes one step, so a reference to another reference falls through to the
    // error below.
    if (value.as_dict() != nullptr || value.is_null()) {
      out.refs.push_back(*r);
      out.form = ContentsForm::Single;
      return out;
    }
    if (const auto* a = value.as_array()) {
      out.form = ContentsForm::IndirectArray;
      out.array_ref = *r;
      if (auto added = add_contents_elements(*a, n, out); !added)
        return std::unexpected(added.error());
      return out;
    }
    return std::unexpected(
        unsupported(fmt::format("the /Contents of page {} is a {}", n, type_name(value))));
  }
  if (const auto* a = contents->as_array()) {
    out.form = ContentsForm::DirectArray;
    if (auto added = add_contents_elements(*a, n, out); !added)
      return std::unexpected(added.error());
    return out;
  }
  return std::unexpected(
      unsupported(fmt::format("the /Contents of page {} is a {}", n, type_name(*contents))));
}

std::optional<BoxRect> parse_shared_box(const SharedObject& value) {
  if (!value) return std::nullopt;
  return parse_box(*value);
}

}  // namespace

std::string_view contents_form_name(ContentsForm form) {
  switch (form) {
    case ContentsForm::None: return "none";
    case ContentsForm::Single: return "single";
    case ContentsForm::DirectArray: return "directArray";
    case ContentsForm::IndirectArray: return "indirectArray";
  }
  return "none";
}

// Resolves both the box and its elements, since each number may be an indirect object. An array
// without references is returned as the shared original, and one above the element limit is
// returned without resolving its elements.
Strict<SharedObject> resolve_box_value(StrictDocument& document, const PdfObject& value) {
  auto resolved = resolve_shared(document, value);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfArray* array = (*resolved)->as_array();
  if (array == nullptr || array->size() > limits::kMaxBoxElementsResolved) return resolved;
  bool any_ref = false;
  for (const auto& e : *array) any_ref = any_ref || e.as_ref() != nullptr;
  if (!any_ref) return resolved;
  PdfArray out;
  for (const auto& e : *array) {
    auto element = resolve_shared(document, e);
    if (!element) return std::unexpected(element.error());
    out.push_back(**element);
  }
  return std::make_shared<const PdfObject>(std::move(out));
}

// Uses the first four elements and ignores extra ones; fewer than four, or a non-number among
// them, gives no box.
std::optional<BoxRect> parse_box(const PdfObject& value) {
  const PdfArray* array = value.as_array();
  if (array == nullptr || array->size() < 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const PdfObject& e = (*array)[i];
    if (const auto* n = e.as_integer()) {
      v[i] = static_cast<double>(*n);
    } else if (const auto* r = e.as_real()) {
      v[i] = *r;
    } else {
      return std::nullopt;
    }
  }
  // min and max that ignore a NaN operand
  const auto lo = [](double a, double b) {
    return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
  };
  const auto hi = [](double a, double b) {
    return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
  };
  // Corners may come in any order: [612 792 0 0] becomes 0, 0, 612, 792. If both operands are NaN
  // the result stays NaN, which box_is_valid rejects.
  return BoxRect{lo(v[0], v[2]), lo(v[1], v[3]), hi(v[0], v[2]), hi(v[1], v[3])};
}

// Requires finite corners and a width and height above zero. When m is given, the box must also
// lie within it, with one unit of slack on each side: for an m from 0 to 612, an x1 of 613 passes
// and 613.5 fails.
bool box_is_valid(const BoxRect& b, const std::optional<BoxRect>& m) {
  if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
      !std::isfinite(b.y1)) {
    return false;
  }
  if (!(b.x0 < b.x1) || !(b.y0 < b.y1)) return false;
  if (m) {
    return b.x0 >= m->x0 - 1 && b.y0 >= m->y0 - 1 && b.x1 <= m->x1 + 1 && b.y1 <= m->y1 + 1;
  }
  return true;
}

// Starts from the parent's values and replaces those the dictionary names, for /Pages nodes and
// pages alike. An entry that refers to a missing object still replaces the parent's value, with
// null.
Strict<InheritedAttributes> read_inherited_attributes(StrictDocument& document,
                                                      const InheritedAttributes& parent,
                                                      const PdfDict& dict) {
  InheritedAttributes out = parent;
  if (const PdfObject* r = dict_get(dict, "Resources")) {
    // The entry is kept unresolved in a new slot. Descendants copy the pointer, not the slot, so
    // facts computed for one page are visible to the others.
    out.resources = std::make_shared<ResourcesSlot>(ResourcesSlot{*r, std::nullopt});
  }
  if (const PdfObject* m = dict_get(dict, "MediaBox")) {
    auto box = resolve_box_value(document, *m);
    if (!box) return std::unexpected(box.error());
    out.media_box = *box;
  }
  if (const PdfObject* c = dict_get(dict, "CropBox")) {
    auto box = resolve_box_value(document, *c);
    if (!box) return std::unexpected(box.error());
    out.crop_box = *box;
  }
  if (const PdfObject* r = dict_get(dict, "Rotate")) {
    auto rotate = resolve_shared(document, *r);
    if (!rotate) return std::unexpected(rotate.error());
    out.rotate = *rotate;
  }
  return out;
}

Strict<PageRecord> read_page_attributes(WalkContext& context, std::uint64_t index, ObjRef page,
                                        ObjRef parent, const FetchedObject& fetched,
                                        const InheritedAttributes& inherited) {
  StrictDocument& document = context.document;
  const std::uint64_t n = index + 1;
  static const PdfDict kEmpty;
  // A value that is not a dictionary is read as an empty page, which can still succeed on
  // inherited attributes. p refers into fetched, which must outlive this call.
  const PdfDict& p = fetched.value->as_dict() != nullptr ? *fetched.value->as_dict() : kEmpty;
  auto own = read_inherited_attributes(document, inherited, p);
  if (!own) return std::unexpected(own.error());
  PageRecord record;
  record.index = index;
  record.page = page;
  record.parent = parent;
  record.location = fetched.location;

  const auto media = parse_shared_box(own->media_box);
  if (!media || !box_is_valid(*media, std::nullopt)) {
    return std::unexpected(unsupported(fmt::format("page {} has no valid /MediaBox", n)));
  }
  record.media_box = *media;
  // These two are looked up in the page's own dictionary because they are not inheritable. A
  // malformed box leaves the field empty; only a failed resolve is an error.
  for (auto [key, target] :
       {std::pair{"TrimBox", &record.trim_box}, std::pair{"BleedBox", &record.bleed_box}}) {
    if (const PdfObject* v = dict_get(p, key)) {
      auto box = resolve_box_value(document, *v);
      if (!box) return std::unexpected(box.error());
      *target = parse_box(**box);
    }
  }
  const auto rotation = read_rotation(own->rotate.get());
  if (!rotation) {
    return std::unexpected(
        unsupported(fmt::format("the /Rotate of page {} is not a multiple of 90", n)));
  }
  record.rotate = *rotation;
  if (const PdfObject* u = dict_get(p, "UserUnit")) {
    auto unit = resolve_shared(document, *u);
    if (!unit) return std::unexpected(unit.error());
    // Zero stands for "not a number", so a wrong type, zero, a negative or an infinite value
    // leaves the record's default unit in place.
    double value = 0;
    if (const auto* i = (*unit)->as_integer()) value = static_cast<double>(*i);
    if (const auto* r = (*unit)->as_real()) value = *r;
    if (value > 0 && std::isfinite(value)) record.user_unit = value;
  }
  auto contents = read_page_contents(document, p, index);
  if (!contents) return std::unexpected(contents.error());
  record.contents = std::move(contents->refs);
  record.contents_form = contents->form;
  record.contents_array = contents->array_ref;

  std::optional<ResourceFacts> facts;
  if (own->resources) {
    auto f = read_resource_facts(context, *own->resources);
    if (!f) return std::unexpected(f.error());
    facts = *f;
    record.default_cmyk = f->default_cmyk;
    record.default_rgb = f->default_rgb;
    record.default_gray = f->default_gray;
  }
  std::optional<std::uint32_t> highest;
  const auto raise = [&](std::optional<std::uint32_t> v) {
    if (v && (!highest || *v > *highest)) highest = v;
  };
  // Content references are added separately because those from an indirect array do not appear in
  // the page dictionary. Inherited resources are missing from it too, hence the facts below. With
  // contents 9, /Parent 3 and resources reaching 40, the result is 40.
  for (const auto& c : record.contents) raise(c.num);
  for (const auto& e : p) raise(highest_referenced_object(std::span<const PdfObject>(&e.value, 1)));
  if (facts) raise(facts->highest_reference);
  record.highest_reference = highest;
  record.crop_box = parse_shared_box(own->crop_box);
  record.dictionary = p;
  record.resources = own->resources;
  return record;
}

}  // namespace tunsel::grommet
