/*
 * Turns annotation appearances into page content, so that they become part of the artwork. A first
 * pass reads a page's annotations from the input document and returns one record per appearance to
 * be drawn. A second pass takes these records, appends drawing operators to a content string, and
 * stores the forms, graphics states and optional content groups they name in the run document.
 * Both documents must be parses of the same input, because object numbers found in one are used in
 * the other. The helpers read finite numbers and copy containers, so that edits are made on copies
 * and then stored back.
 */
#include "tunsel-pdf/bleed/annotation_forms.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "object_writes.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/pdf_numbers.h"

namespace tunsel::pdf {

namespace {

using bleed::push;
using bleed::put;
using platform::pdf::bool_object;
using platform::pdf::EditDocument;
using platform::pdf::int_object;
using platform::pdf::name_object;
using platform::pdf::Object;
using platform::pdf::ObjectId;

// Bits of an annotation's F entry. F 4 is shown and printed, F 36 (32 + 4) is printed but not
// shown, and F 0 is shown but not printed.
constexpr int kHidden = 2;
constexpr int kPrint = 4;
constexpr int kNoView = 32;

PdfEditError bounds_error() {
  return {"invalid-pdf", "An annotation appearance needs finite Rect and BBox values."};
}

PdfEditError write_error(const platform::pdf::PdfError& error) {
  return {"write-failed", error.message};
}

// The number an array element stands for, through a 32-bit float.
std::optional<double> finite_number(const EditDocument& doc, const Object& item) {
  auto resolved = follow_reference(doc, item);
  if (!resolved) return std::nullopt;
  double v = 0;
  // Integers and reals both pass through float, so 16777217 is read as 16777216. A real beyond the
  // range of a float is no longer finite after the cast and is refused below.
  if (auto i = resolved->as_int()) {
    v = static_cast<double>(static_cast<float>(*i));
  } else if (resolved->kind() == platform::pdf::ObjectKind::Real) {
    v = static_cast<double>(static_cast<float>(*resolved->as_number()));
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The count must match exactly: five numbers are not cut to four, and a single unreadable element
// makes the whole array unreadable.
template <std::size_t N>
std::optional<std::array<double, N>> finite_numbers(const EditDocument& doc, const Object& value) {
  auto array = follow_reference(doc, value);
  if (!array || !array->is_array() || array->size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto v = finite_number(doc, array->at(i));
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

// The copy of `value` (bound to `doc`) when it resolves to a container of the wanted kind.
std::optional<Object> copied_container(const EditDocument& doc, const Object& value, bool dict) {
  // A missing value, a wrong kind, a stream and a failed copy all give none, and the callers then
  // start from an empty container.
  auto resolved = follow_reference(doc, value);
  if (!resolved || resolved->is_stream()) return std::nullopt;
  if (dict ? !resolved->is_dict() : !resolved->is_array()) return std::nullopt;
  auto copy = copy_object(doc, *resolved);
  if (!copy) return std::nullopt;
  return std::move(*copy);
}

// Builds an optional content group whose Usage entry holds one state for the screen and another
// for print. One group can so be on in one and off in the other, as the annotation flags allow.
Object group_dictionary(const EditDocument& doc, bool view, bool print) {
  // The marker repeats the two flags in the bit positions of F: printed but not shown gives 4 + 32
  // = 36, both gives 4, and shown only gives 0.
  Object marker = doc.new_dict();
  (void)platform::pdf::set_entry(marker, "Version", int_object(1));
  (void)platform::pdf::set_entry(marker, "Flags", int_object(4 * print + 32 * !view));
  Object view_usage = doc.new_dict();
  (void)platform::pdf::set_entry(view_usage, "ViewState", name_object(view ? "ON" : "OFF"));
  Object print_usage = doc.new_dict();
  (void)platform::pdf::set_entry(print_usage, "PrintState", name_object(print ? "ON" : "OFF"));
  Object usage = doc.new_dict();
  (void)platform::pdf::set_entry(usage, "View", view_usage);
  (void)platform::pdf::set_entry(usage, "Print", print_usage);
  Object group = doc.new_dict();
  (void)platform::pdf::set_entry(group, "Type", name_object("OCG"));
  (void)platform::pdf::set_entry(group, "Name",
                                 platform::pdf::string_object("Annotation visibility"));
  (void)platform::pdf::set_entry(group, "TunselAnnotationAppearance", marker);
  (void)platform::pdf::set_entry(group, "Usage", usage);
  return group;
}

// Event and category carry the same name, so a reader takes the group's ViewState when viewing and
// its PrintState when printing.
Object usage_event(const EditDocument& doc, std::string_view event, const Object& group) {
  Object entry = doc.new_dict();
  Object category = doc.new_array();
  (void)platform::pdf::push_item(category, name_object(event));
  Object groups = doc.new_array();
  (void)platform::pdf::push_item(groups, group);
  (void)platform::pdf::set_entry(entry, "Event", name_object(event));
  (void)platform::pdf::set_entry(entry, "Category", category);
  (void)platform::pdf::set_entry(entry, "OCGs", groups);
  return entry;
}

// Lists group `group` (a reference of the run document) in the catalog's OCProperties.
EditResult<void> list_group_in_catalog(EditDocument& run, const Object& group, bool print) {
  auto root = dictionary_entry(run.trailer(), "Root");
  if (!root || !root->is_reference() || !root->id()) {
    return edit_failure("write-failed", "the trailer has no Root reference");
  }
  Object catalog = run.reference(*root->id()).resolve();
  if (!catalog.is_dict()) return edit_failure("write-failed", "the catalog is not a dictionary");
  // The copies are stored back from the inside out: the state list and AS into D, D into
  // OCProperties, and that into the catalog. Whatever the document lacks is created on the way.
  Object properties = copy_subdictionary(run, catalog, "OCProperties");
  Object groups = copy_array_entry(run, properties, "OCGs");
  Object defaults = copy_subdictionary(run, properties, "D");
  // An Order made here is copied before the new group is added, so it lists only the groups the
  // document already had. An Order that exists is left alone. Either way the new group is not
  // added to the list of layers a reader shows.
  if (!dictionary_entry(defaults, "Order")) {
    auto order = copy_object(run, groups);
    if (!order) return edit_failure("write-failed", order.error().message);
    if (auto ok = put(defaults, "Order", *order); !ok) return ok;
  }
  if (auto ok = push(groups, group); !ok) return ok;
  if (auto ok = put(properties, "OCGs", groups); !ok) return ok;
  // The default state follows the print flag. A group that is shown but not printed thus starts
  // OFF, and its View event turns it on for the screen.
  const char* state_key = print ? "ON" : "OFF";
  Object state = copy_array_entry(run, defaults, state_key);
  if (auto ok = push(state, group); !ok) return ok;
  if (auto ok = put(defaults, state_key, state); !ok) return ok;
  // Existing usage events are kept and two are added per group; without them the Usage states
  // would not be applied automatically.
  Object events = copy_array_entry(run, defaults, "AS");
  if (auto ok = push(events, usage_event(run, "View", group)); !ok) return ok;
  if (auto ok = push(events, usage_event(run, "Print", group)); !ok) return ok;
  if (auto ok = put(defaults, "AS", events); !ok) return ok;
  if (auto ok = put(properties, "D", defaults); !ok) return ok;
  return put(catalog, "OCProperties", properties);
}

// Copies a value of the input document into the run document, since a record from the first pass
// still holds objects bound to the input.
EditResult<Object> into_run(const EditDocument& run, const Object& value) {
  auto copy = copy_object(run, value);
  if (!copy) return edit_failure("write-failed", copy.error().message);
  return std::move(*copy);
}

}  // namespace

std::optional<std::array<double, 4>> read_finite_rect(const EditDocument& doc,
                                                      const Object& value) {
  return finite_numbers<4>(doc, value);
}

std::optional<Affine> read_finite_matrix(const EditDocument& doc, const Object& value) {
  auto v = finite_numbers<6>(doc, value);
  if (!v) return std::nullopt;
  return Affine{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
}

// Adds underscores until the name is free: with "X" and "X_" taken it returns "X__". The name is
// not reserved, so the caller must store its entry before asking for another with the same base.
std::string unique_resource_name(const Object& dict, std::string_view base) {
  std::string name(base);
  while (dictionary_entry(dict, name)) name += '_';
  return name;
}

// Never returns the stored dictionary itself. Other pages may refer to the same one, so the caller
// adds to a copy and puts it back under its own resources.
Object copy_subdictionary(const EditDocument& doc, const Object& dict, std::string_view key) {
  if (auto entry = dictionary_entry(dict, key)) {
    if (auto copy = copied_container(doc, *entry, true)) return std::move(*copy);
  }
  return doc.new_dict();
}

Object copy_array_entry(const EditDocument& doc, const Object& dict, std::string_view key) {
  if (auto entry = dictionary_entry(dict, key)) {
    if (auto copy = copied_container(doc, *entry, false)) return std::move(*copy);
  }
  return doc.new_array();
}

// The scale and shift that carry the appearance box, after its own Matrix, onto the annotation's
// Rect. The Matrix is not part of the result, because drawing the form applies it anyway.
std::optional<Affine> annotation_placement(const std::array<double, 4>& bbox, const Affine& m,
                                           const std::array<double, 4>& rect) {
  const double corners[4][2] = {
      {bbox[0], bbox[1]}, {bbox[0], bbox[3]}, {bbox[2], bbox[1]}, {bbox[2], bbox[3]}};
  double tx0 = 0, tx1 = 0, ty0 = 0, ty1 = 0;
  // All four corners are needed: a Matrix that rotates by 90 degrees turns a 10 by 20 box into one
  // 20 wide and 10 high, which two fixed corners of the box would not show in general.
  for (int i = 0; i < 4; ++i) {
    const double x = m.a * corners[i][0] + m.c * corners[i][1] + m.e;
    const double y = m.b * corners[i][0] + m.d * corners[i][1] + m.f;
    tx0 = i == 0 ? x : std::min(tx0, x);
    tx1 = i == 0 ? x : std::max(tx1, x);
    ty0 = i == 0 ? y : std::min(ty0, y);
    ty1 = i == 0 ? y : std::max(ty1, y);
  }
  const double w = tx1 - tx0;
  const double h = ty1 - ty0;
  const double rw = rect[2] - rect[0];
  const double rh = rect[3] - rect[1];
  // A Rect or a transformed box without area has no usable scale, and this also keeps the
  // divisions below from dividing by zero. A Rect with swapped corners is accepted, since its size
  // is taken as absolute and its origin as the smaller corner.
  if (rw == 0 || rh == 0 || !(w > 0) || !(h > 0)) return std::nullopt;
  const double sx = std::fabs(rw) / w;
  const double sy = std::fabs(rh) / h;
  // With a box of 0 0 10 20, no Matrix and a Rect of 100 200 120 220, the scale is 20/10 = 2
  // across and 20/20 = 1 up, and the shift is 100, 200.
  return Affine{
      sx, 0, 0, sy, std::min(rect[0], rect[2]) - tx0 * sx, std::min(rect[1], rect[3]) - ty0 * sy};
}

// Only reads: the input is left as it is, and the records come back in Annots order, which later
// becomes the painting order. Annotations with nothing to draw are skipped, while a drawable one
// with unreadable geometry fails the page.
EditResult<std::vector<AnnotationAppearance>> flatten_page_annotations(const EditDocument& input,
                                                                       ObjectId page) {
  std::vector<AnnotationAppearance> out;
  const Object page_dict = input.reference(page).resolve();
  if (!page_dict.is_dict()) return out;
  auto annots = follow_reference(input, page_dict.get("Annots"));
  if (!annots || !annots->is_array()) return out;
  for (std::size_t i = 0; i < annots->size(); ++i) {
    const Object element = annots->at(i);
    auto annotation = follow_reference(input, element);
    if (!annotation || !annotation->is_dict()) continue;
    std::int64_t flags = 0;
    if (auto f = follow_reference(input, annotation->get("F"))) flags = f->as_int().value_or(0);
    // Leaves out what is hidden or appears neither on screen nor in print. F 32 is skipped, F 36
    // is kept for print. At least one of view and print is therefore true in each record.
    if ((flags & kHidden) != 0 || ((flags & kNoView) != 0 && (flags & kPrint) == 0)) continue;
    auto ap = follow_reference(input, annotation->get("AP"));
    if (!ap || !ap->is_dict() || ap->is_stream()) continue;
    auto normal = dictionary_entry(*ap, "N");
    if (!normal) continue;
    Object value = *normal;
    auto n_resolved = follow_reference(input, *normal);
    // N is either the appearance stream or a dictionary of streams by state, such as the on and
    // off looks of a check box; AS then names the one to draw. Without a matching state there is
    // nothing to draw.
    if (n_resolved && n_resolved->is_dict() && !n_resolved->is_stream()) {
      auto state = follow_reference(input, annotation->get("AS"));
      if (!state || !state->is_name()) continue;
      auto chosen = dictionary_entry(*n_resolved, *state->as_name());
      if (!chosen) continue;
      value = *chosen;
    }
    // The value is kept as found, reference included, so that the second pass can reuse the stream
    // by its object number.
    if (!value.resolve().is_stream()) continue;
    const Object stream = value.resolve();
    std::optional<std::array<double, 4>> rect;
    if (auto stored = dictionary_entry(*annotation, "Rect"))
      rect = read_finite_rect(input, *stored);
    auto bbox_entry = dictionary_entry(stream, "BBox");
    if (!bbox_entry) return std::unexpected(bounds_error());
    auto bbox = read_finite_rect(input, *bbox_entry);
    if (!rect || !bbox) return std::unexpected(bounds_error());
    // A missing Matrix leaves the default value, but one that is present and unreadable is an
    // error, as the placement cannot be worked out from it.
    Affine matrix;
    if (auto stored = dictionary_entry(stream, "Matrix")) {
      auto read = read_finite_matrix(input, *stored);
      if (!read) {
        return edit_failure("invalid-pdf", "An annotation appearance has an invalid Matrix.");
      }
      matrix = *read;
    }
    auto placement = annotation_placement(*bbox, matrix, *rect);
    if (!placement) continue;
    // The second pass finds the annotation again by its object number, so one written directly
    // into Annots cannot be handled. The test comes last, so skipped annotations never fail the
    // page for this.
    if (!element.is_reference() || !element.id()) {
      return edit_failure("invalid-pdf", "Annotations must be indirect objects.");
    }
    AnnotationAppearance record;
    record.normal_appearance = value;
    // Opacity, blend mode and optional content are stored on the annotation and not in its stream,
    // so they must be carried along and set again in the page content.
    record.opacity = dictionary_entry(*annotation, "CA");
    record.blend_mode = dictionary_entry(*annotation, "BM");
    record.optional_content = dictionary_entry(*annotation, "OC");
    record.annotation_id = *element.id();
    record.placement = *placement;
    record.view = (flags & kNoView) == 0;
    record.print = (flags & kPrint) != 0;
    out.push_back(std::move(record));
  }
  return out;
}

// Draws the records in order after what the content string already holds, so later ones lie on
// top. The resources change only at the end, but the catalog and the annotations are edited on the
// way; after an error the run document must not be written.
EditResult<void> flatten_annotation_appearance(RunDocument& docs, const Object& resources,
                                               std::string& content,
                                               std::vector<AnnotationAppearance> appearances) {
  if (appearances.empty()) return {};
  EditDocument& run = docs.run;
  Object xobjects = copy_subdictionary(run, resources, "XObject");
  Object states = copy_subdictionary(run, resources, "ExtGState");
  Object properties = copy_subdictionary(run, resources, "Properties");

  // One empty form serves all the annotations of this call as their new normal appearance. Without
  // it a reader would paint each appearance a second time, over the copy now in the page content.
  Object empty_form = run.new_dict();
  Object unit_box = run.new_array();
  for (int v : {0, 0, 1, 1}) (void)platform::pdf::push_item(unit_box, int_object(v));
  for (auto ok :
       {put(empty_form, "Type", name_object("XObject")),
        put(empty_form, "Subtype", name_object("Form")), put(empty_form, "BBox", unit_box),
        put(empty_form, "Resources", run.new_dict())}) {
    if (!ok) return ok;
  }
  auto empty_id = run.add_stream(empty_form, {}, platform::pdf::StreamBytes::Decoded);
  if (!empty_id) return std::unexpected(write_error(empty_id.error()));

  // Annotations with the same pair of flags share one group. As the first pass drops those neither
  // shown nor printed, at most three groups are made per call.
  std::map<std::pair<bool, bool>, ObjectId> groups;
  for (AnnotationAppearance& a : appearances) {
    const std::string x = unique_resource_name(xobjects, "TunselAppearance");
    Object form_ref;
    // A referenced stream keeps its number, which means the same object in the run document, so
    // nothing is duplicated. A direct value is copied and given an object of its own, because the
    // form is stored by reference.
    if (a.normal_appearance.is_reference() && a.normal_appearance.id()) {
      form_ref = run.reference(*a.normal_appearance.id());
    } else {
      auto value = into_run(run, a.normal_appearance);
      if (!value) return std::unexpected(value.error());
      auto id = run.add_object(*value);
      if (!id) return std::unexpected(write_error(id.error()));
      form_ref = run.reference(*id);
    }
    if (auto ok = put(xobjects, x, form_ref); !ok) return ok;
    std::string part = "q\n";
    const auto key = std::make_pair(a.view, a.print);
    auto found = groups.find(key);
    if (found == groups.end()) {
      auto id = run.add_object(group_dictionary(run, a.view, a.print));
      if (!id) return std::unexpected(write_error(id.error()));
      if (auto ok = list_group_in_catalog(run, run.reference(*id), a.print); !ok) return ok;
      found = groups.emplace(key, *id).first;
    }
    // Each appearance gets its own property name even when the group is shared, for instance
    // "TunselAppearanceUsage" and then "TunselAppearanceUsage_".
    const std::string u = unique_resource_name(properties, "TunselAppearanceUsage");
    if (auto ok = put(properties, u, run.reference(found->second)); !ok) return ok;
    part += fmt::format("/OC /{} BDC\n", u);
    // The annotation's own optional content is nested inside the usage group, so the appearance is
    // painted only where both are visible.
    if (a.optional_content) {
      const std::string o = unique_resource_name(properties, "TunselAppearanceOC");
      auto value = into_run(run, *a.optional_content);
      if (!value) return std::unexpected(value.error());
      if (auto ok = put(properties, o, *value); !ok) return ok;
      part += fmt::format("/OC /{} BDC\n", o);
    }
    if (a.opacity || a.blend_mode) {
      const std::string s = unique_resource_name(states, "TunselAppearanceState");
      Object state = run.new_dict();
      // The one value is set for filling (ca) and for stroking (CA). The state is selected before
      // the form is drawn, and the surrounding q and Q keep it from reaching the next appearance.
      if (a.opacity) {
        auto value = into_run(run, *a.opacity);
        if (!value) return std::unexpected(value.error());
        if (auto ok = put(state, "ca", *value); !ok) return ok;
        if (auto ok = put(state, "CA", *value); !ok) return ok;
      }
      if (a.blend_mode) {
        auto value = into_run(run, *a.blend_mode);
        if (!value) return std::unexpected(value.error());
        if (auto ok = put(state, "BM", *value); !ok) return ok;
      }
      if (auto ok = put(states, s, state); !ok) return ok;
      part += fmt::format("/{} gs\n", s);
    }
    const auto& p = a.placement;
    part += fmt::format("{} {} {} {} {} {} cm /{} Do\n", format_pdf_number(p.a),
                        format_pdf_number(p.b), format_pdf_number(p.c), format_pdf_number(p.d),
                        format_pdf_number(p.e), format_pdf_number(p.f), x);
    // Closes as many marked sections as were opened, two with the annotation's own optional
    // content and one without, and does so before Q, so the pairs stay properly nested.
    part += a.optional_content ? "EMC\nEMC\n" : "EMC\n";
    part += "Q\n";
    content += part;

    // The annotation keeps its other appearances; its normal one draws nothing now.
    Object appearance_dict = run.new_dict();
    // The AP entry may be a dictionary shared with other annotations, so each one gets a copy of
    // its own before N is replaced.
    const Object input_annotation = docs.input.reference(a.annotation_id).resolve();
    if (auto ap = follow_reference(docs.input, input_annotation.get("AP"));
        ap && ap->is_dict() && !ap->is_stream()) {
      auto copy = into_run(run, *ap);
      if (!copy) return std::unexpected(copy.error());
      appearance_dict = *copy;
    }
    if (auto ok = put(appearance_dict, "N", run.reference(*empty_id)); !ok) return ok;
    const Object annotation = run.reference(a.annotation_id).resolve();
    if (!annotation.is_dict()) {
      return edit_failure("write-failed", "an annotation is not a dictionary");
    }
    if (auto ok = put(annotation, "AP", appearance_dict); !ok) return ok;
  }
  // Until here the new names were only in the copies. The content string refers to them, so it can
  // be drawn only with the resources that are completed here.
  if (auto ok = put(resources, "XObject", xobjects); !ok) return ok;
  if (auto ok = put(resources, "ExtGState", states); !ok) return ok;
  return put(resources, "Properties", properties);
}

}  // namespace tunsel::pdf
