/*
 * Packs a page's operators, resources, transparency group and annotations into one form XObject,
 * so that artwork blending in a group space other than CMYK keeps that space when it is placed on
 * another page. The steps run in order: artwork_needs_isolation decides whether this is needed and
 * resolves the group's colour space, build_artwork_input gathers everything from the source
 * document, and wrap_page_as_artwork_form writes it into the run document. The result of each step
 * is an input of the next. copy_transparency_group stands apart and supplies a plain DeviceCMYK
 * group.
 */
#include "tunsel-pdf/bleed/artwork_form.h"

#include <utility>

#include "object_writes.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/bleed/stream_flate.h"
#include "tunsel-pdf/edit/color_labels.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/pdf_numbers.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {

namespace {

using bleed::push;
using bleed::put;
using platform::pdf::bool_object;
using platform::pdf::EditDocument;
using platform::pdf::name_object;
using platform::pdf::Object;
using platform::pdf::ObjectId;

PdfEditError too_large() {
  return {"content-too-large",
          "Original page operators exceed 64 MiB. Split the PDF into smaller pages."};
}

PdfEditError contents_error() {
  return {"invalid-pdf", "Page Contents must be a stream or an array of streams."};
}

// The key of a Default colour space for a device space name.
std::string default_key(const std::string& name) {
  if (name == "DeviceRGB") return "DefaultRGB";
  if (name == "DeviceGray") return "DefaultGray";
  if (name == "DeviceCMYK") return "DefaultCMYK";
  // Other names are looked up unchanged, so a space called CS0 is found under its own key.
  return name;
}

// Used to bring source objects into the run document; a failed copy becomes "write-failed" with
// the library's text.
EditResult<Object> into(const EditDocument& doc, const Object& value) {
  auto copy = copy_object(doc, value);
  if (!copy) return edit_failure("write-failed", copy.error().message);
  return std::move(*copy);
}

}  // namespace

// Lists the streams without decoding them. A missing or null Contents gives an empty list, and an
// array gives its elements in order. The elements are not checked here: build_artwork_input
// resolves each one and rejects any that is not a stream.
EditResult<std::vector<Object>> page_content_streams(const EditDocument& doc, ObjectId page) {
  const Object dict = doc.reference(page).resolve();
  if (!dict.is_dict()) return edit_failure("write-failed", "the page is not a dictionary");
  std::vector<Object> out;
  auto stored = dictionary_entry(dict, "Contents");
  if (!stored) return out;
  auto resolved = follow_reference(doc, *stored);
  if (!resolved) return std::unexpected(contents_error());
  if (resolved->is_null()) return out;
  if (resolved->is_stream()) {
    // Keeps the stored entry, not the resolved stream, so an indirect reference stays a reference.
    out.push_back(*stored);
    return out;
  }
  if (!resolved->is_array()) return std::unexpected(contents_error());
  for (std::size_t i = 0; i < resolved->size(); ++i) {
    auto copy = copy_object(doc, resolved->at(i));
    if (!copy) return std::unexpected(copy.error());
    out.push_back(std::move(*copy));
  }
  return out;
}

// Returns nullopt when there is no readable group dictionary with a CS, or when CS ends in a CMYK
// space. Otherwise the result holds a copy of the group, the resolved space and a resource
// dictionary, which is empty if the page has no usable one.
std::optional<ArtworkIsolation> artwork_needs_isolation(const EditDocument& doc, ObjectId page) {
  const Object dict = doc.reference(page).resolve();
  if (!dict.is_dict()) return std::nullopt;
  auto group_entry = dictionary_entry(dict, "Group");
  if (!group_entry) return std::nullopt;
  auto group = follow_reference(doc, *group_entry);
  if (!group || !group->is_dict() || group->is_stream()) return std::nullopt;
  auto cs_entry = dictionary_entry(*group, "CS");
  if (!cs_entry) return std::nullopt;
  auto space = follow_reference(doc, *cs_entry);
  if (!space) return std::nullopt;

  ArtworkIsolation out;
  auto resources = inherited_page_entry(doc, dict, "Resources");
  out.resources =
      resources && resources->is_dict() && !resources->is_stream() ? *resources : doc.new_dict();
  std::optional<Object> spaces;
  if (auto entry = dictionary_entry(out.resources, "ColorSpace")) {
    auto resolved = follow_reference(doc, *entry);
    if (resolved && resolved->is_dict() && !resolved->is_stream()) spaces = *resolved;
  }
  Object current = *space;
  // Follows names through the ColorSpace resources until something other than a name turns up. For
  // DeviceRGB with DefaultRGB set to an ICCBased array, the first step fetches the array and the
  // second stops there. The step limit ends a cycle such as DefaultRGB naming DeviceRGB, which
  // would look itself up forever.
  for (std::uint32_t step = 0; step < limits::kMaxDefaultSpaceSteps; ++step) {
    auto name = current.as_name();
    if (!name || !spaces) break;
    auto entry = dictionary_entry(*spaces, default_key(*name));
    if (!entry) break;
    auto next = follow_reference(doc, *entry);
    if (!next) break;
    current = *next;
  }
  if (color_space_family(doc, current).kind == ColorSpaceFamily::Kind::Cmyk) return std::nullopt;
  auto group_copy = copy_object(doc, *group);
  if (!group_copy) return std::nullopt;
  out.color_space = current;
  out.group = std::move(*group_copy);
  return out;
}

// limit is the largest decoded size accepted. Reaching it is reported as too much content, while
// other failures are blamed on the filter.
EditResult<std::vector<std::uint8_t>> decode_original_content(const Object& stream,
                                                              std::uint64_t limit) {
  auto bytes = stream.decode_stream(static_cast<std::size_t>(limit));
  if (bytes) return std::move(*bytes);
  if (bytes.error().kind == platform::pdf::PdfErrorKind::Limit) return std::unexpected(too_large());
  return edit_failure("unsupported-content-filter",
                      "Cannot decode original page content without loss: " + bytes.error().message);
}

EditResult<ArtworkInput> build_artwork_input(const EditDocument& doc, ObjectId page,
                                             const ArtworkIsolation& isolation,
                                             const PageBoxes& boxes) {
  auto streams = page_content_streams(doc, page);
  if (!streams) return std::unexpected(streams.error());
  ArtworkInput out;
  // This q and the closing Q keep state set by the page, such as its matrix or clip, within the
  // page's own operators; the same string is later handed to the annotation step.
  out.content = "q\n";
  for (const Object& element : *streams) {
    auto stream = follow_reference(doc, element);
    if (!stream || !stream->is_stream()) {
      return edit_failure("invalid-pdf", "Page Contents must contain only streams.");
    }
    // Leaves room for the newline after this stream and the final Q line. For the first stream
    // content holds 2 bytes, so used is 6 and limit is the maximum minus 6. Once used passes the
    // maximum, limit becomes 0, where a plain unsigned subtraction would wrap to a huge value.
    const std::uint64_t used = out.content.size() + 4;
    const std::uint64_t limit =
        used > limits::kMaxArtworkContentBytes ? 0 : limits::kMaxArtworkContentBytes - used;
    std::vector<std::uint8_t> bytes;
    if (dictionary_entry(stream->resolve(), "Filter")) {
      auto decoded = decode_original_content(*stream, limit);
      if (!decoded) return std::unexpected(decoded.error());
      bytes = std::move(*decoded);
    } else {
      // Asking for one byte more than limit lets the size test below tell a stream of exactly
      // limit bytes from a longer one.
      auto raw = stream->raw_stream(static_cast<std::size_t>(limit) + 1);
      if (!raw) {
        if (raw.error().kind == platform::pdf::PdfErrorKind::Limit)
          return std::unexpected(too_large());
        return edit_failure("write-failed", raw.error().message);
      }
      if (raw->size() > limit) return std::unexpected(too_large());
      bytes = std::move(*raw);
    }
    out.content.append(bytes.begin(), bytes.end());
    // A stream boundary separates tokens, so joined streams need whitespace: a Q ending one and a
    // q starting the next would otherwise read as Qq.
    out.content += '\n';
  }
  out.content += "Q\n";
  auto group = copy_object(doc, isolation.group);
  if (!group) return std::unexpected(group.error());
  out.group = std::move(*group);
  auto space = copy_object(doc, isolation.color_space);
  if (!space) return std::unexpected(space.error());
  if (auto ok = put(out.group, "I", bool_object(true)); !ok) return std::unexpected(ok.error());
  if (auto ok = put(out.group, "CS", *space); !ok) return std::unexpected(ok.error());
  auto annotations = flatten_page_annotations(doc, page);
  if (!annotations) return std::unexpected(annotations.error());
  out.annotations = std::move(*annotations);
  // Still an object of the source document; wrap_page_as_artwork_form copies it across.
  out.resources = isolation.resources;
  out.bbox = boxes.media;
  return out;
}

// The annotation step gets resources and content by reference and may change both, so they must be
// ready before it runs, and the form dictionary and stream are made only after it.
EditResult<ObjectId> wrap_page_as_artwork_form(RunDocument& docs, ArtworkInput artwork) {
  EditDocument& run = docs.run;
  auto resources = into(run, artwork.resources);
  if (!resources) return std::unexpected(resources.error());
  auto group = into(run, artwork.group);
  if (!group) return std::unexpected(group.error());
  std::string content = std::move(artwork.content);
  if (auto ok =
          flatten_annotation_appearance(docs, *resources, content, std::move(artwork.annotations));
      !ok) {
    return std::unexpected(ok.error());
  }
  Object form = run.new_dict();
  // The braced list is evaluated in full before the loop starts, so every put runs even if an
  // early one fails; the first error in list order is returned.
  for (auto ok :
       {put(form, "Type", name_object("XObject")), put(form, "Subtype", name_object("Form")),
        put(form, "FormType", platform::pdf::int_object(1)),
        put(form, "BBox", pdf_rect_array(run, artwork.bbox)), put(form, "Resources", *resources),
        put(form, "Group", *group)}) {
    if (!ok) return std::unexpected(ok.error());
  }
  return add_flate9_stream(run, form,
                           {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

// Isolated and not knockout: objects in the group blend with one another in DeviceCMYK before the
// result meets the backdrop.
Object copy_transparency_group(const EditDocument& doc) {
  Object group = doc.new_dict();
  (void)platform::pdf::set_entry(group, "S", name_object("Transparency"));
  (void)platform::pdf::set_entry(group, "CS", name_object("DeviceCMYK"));
  (void)platform::pdf::set_entry(group, "I", bool_object(true));
  (void)platform::pdf::set_entry(group, "K", bool_object(false));
  return group;
}

}  // namespace tunsel::pdf
