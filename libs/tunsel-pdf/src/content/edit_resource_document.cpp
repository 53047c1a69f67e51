/*
 * Converts between the objects of an editable PDF document and free-standing content objects, and
 * builds resource access on both directions. Reading keeps nested references as references, while
 * writing creates new document objects for streams. Both directions recurse with a depth count and
 * stop at the first error. Adding an object returns a plain reference, so a failure is remembered
 * in failure_, blocks later additions and is reported by status(), which callers need to consult
 * before relying on the references.
 */
#include "tunsel-pdf/content/edit_resource_document.h"

#include <string>
#include <utility>

#include "platform/pdf/edit_object.h"
#include "platform/pdf/limits.h"
#include "tunsel-pdf/edit/object_lookup.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectKind;

// Limits nesting in both directions. The outermost container has depth 0, so containers are
// accepted up to depth kMaxDepth - 1; a plain value inside the deepest one still converts, as only
// containers check the limit.
constexpr std::uint32_t kMaxDepth = platform::pdf::limits::kMaxCopyDepth;

PdfEditError too_deep() {
  return PdfEditError{"invalid-pdf", "The object is nested too deeply to copy."};
}

PdfEditError write_failed(const platform::pdf::PdfError& error) {
  return PdfEditError{"write-failed", error.message};
}

EditResult<ContentObject> from_object(const Object& object, std::uint32_t depth) {
  // References are not followed, so a cycle such as a page and its parent pointing at each other
  // cannot cause endless recursion. A stream with an id is also represented by its reference,
  // which leaves its data in the document; without an id, the conversion goes on by kind.
  if (object.is_reference() || object.is_stream()) {
    if (auto id = object.id()) {
      return ContentObject{
          ContentReference{id->number, static_cast<std::uint16_t>(id->generation)}};
    }
  }
  switch (object.kind()) {
    case ObjectKind::Null: return ContentObject{};
    case ObjectKind::Bool: return ContentObject{*object.as_bool()};
    case ObjectKind::Int: return ContentObject{*object.as_int()};
    case ObjectKind::Real: return content_real(static_cast<float>(*object.as_number()));
    case ObjectKind::Name: return content_name(*object.as_name());
    case ObjectKind::String:
      // The result is marked Literal whatever way the string was written in the source.
      return ContentObject{ContentString{*object.as_string(), StringForm::Literal}};
    case ObjectKind::Array: {
      if (depth >= kMaxDepth) return std::unexpected(too_deep());
      ContentArray items;
      items.reserve(object.size());
      for (std::size_t i = 0; i < object.size(); ++i) {
        auto item = from_object(object.at(i), depth + 1);
        // The first failing item ends the conversion, and the items gathered so far are dropped.
        if (!item) return item;
        items.push_back(std::move(*item));
      }
      return ContentObject{std::move(items)};
    }
    case ObjectKind::Dict: {
      if (depth >= kMaxDepth) return std::unexpected(too_deep());
      ContentDict entries;
      entries.reserve(object.size());
      for (std::size_t i = 0; i < object.size(); ++i) {
        auto value = from_object(object.value_at(i), depth + 1);
        if (!value) return value;
        entries.push_back(ContentEntry{object.key_at(i), std::move(*value)});
      }
      return ContentObject{std::move(entries)};
    }
  }
  return ContentObject{};
}

// Declared ahead because to_dict and to_object call each other.
EditResult<Object> to_object(EditDocument& doc, const ContentObject& object, std::uint32_t depth);

EditResult<Object> to_dict(EditDocument& doc, const ContentDict& entries, std::uint32_t depth) {
  // The check sits here because both dictionaries and stream dictionaries pass through; a stream
  // hands on its own depth, so its dictionary does not count as a further level.
  if (depth >= kMaxDepth) return std::unexpected(too_deep());
  Object dict = doc.new_dict();
  for (const ContentEntry& entry : entries) {
    auto value = to_object(doc, entry.value, depth + 1);
    if (!value) return value;
    if (auto set = platform::pdf::set_entry(dict, entry.key, *value); !set) {
      return std::unexpected(write_failed(set.error()));
    }
  }
  return dict;
}

EditResult<Object> to_object(EditDocument& doc, const ContentObject& object, std::uint32_t depth) {
  // Has one overload for each alternative of the variant; std::visit does not compile if an
  // alternative has no matching call.
  struct Visit {
    EditDocument& doc;
    std::uint32_t depth;
    EditResult<Object> operator()(std::monostate) const { return platform::pdf::null_object(); }
    EditResult<Object> operator()(bool v) const { return platform::pdf::bool_object(v); }
    EditResult<Object> operator()(std::int64_t v) const { return platform::pdf::int_object(v); }
    EditResult<Object> operator()(float v) const { return platform::pdf::real_object(v); }
    EditResult<Object> operator()(const ContentName& v) const {
      return platform::pdf::name_object(v.bytes);
    }
    EditResult<Object> operator()(const ContentString& v) const {
      // Only the bytes are passed on; the literal or hexadecimal form of the content string is
      // not.
      return platform::pdf::string_object(v.bytes);
    }
    EditResult<Object> operator()(const ContentReference& v) const {
      return doc.reference({v.number, v.generation});
    }
    EditResult<Object> operator()(const ContentArray& items) const {
      if (depth >= kMaxDepth) return std::unexpected(too_deep());
      Object array = doc.new_array();
      for (const ContentObject& item : items) {
        auto value = to_object(doc, item, depth + 1);
        if (!value) return value;
        if (auto pushed = platform::pdf::push_item(array, *value); !pushed) {
          return std::unexpected(write_failed(pushed.error()));
        }
      }
      return array;
    }
    EditResult<Object> operator()(const ContentDict& entries) const {
      return to_dict(doc, entries, depth);
    }
    // Converting a stream changes the document: the stream is added as an object of its own and
    // the result is a reference to it, also when it is nested in an array or dictionary.
    EditResult<Object> operator()(const ContentStream& stream) const {
      auto dict = to_dict(doc, stream.dict, depth);
      if (!dict) return dict;
      auto id = doc.add_stream(
          *dict, {reinterpret_cast<const std::uint8_t*>(stream.data.data()), stream.data.size()},
          platform::pdf::StreamBytes::Encoded);
      if (!id) return std::unexpected(write_failed(id.error()));
      return doc.reference(*id);
    }
  };
  return std::visit(Visit{doc, depth}, object.value);
}

}  // namespace

EditResult<ContentObject> content_object_from(const Object& object) {
  return from_object(object, 0);
}

EditResult<Object> edit_object_from(EditDocument& doc, const ContentObject& object) {
  return to_object(doc, object, 0);
}

// Returns a copy, so changing the result changes neither the document nor `value`. A reference is
// looked up in the document, while a direct value must already be a dictionary.
EditResult<ContentDict> EditResourceDocument::dictionary(const ContentObject& value) const {
  if (const auto* reference = std::get_if<ContentReference>(&value.value)) {
    const platform::pdf::Object stored = doc_.reference({reference->number, reference->generation});
    auto target = get_object_checked(doc_, stored);
    // A reference to null counts as an empty dictionary, not as a type error. If the checked
    // lookup itself fails, get_dictionary below gets its turn and supplies the error.
    if (target && target->is_null()) return ContentDict{};
    auto found = get_dictionary(doc_, stored);
    if (!found) return std::unexpected(found.error());
    auto converted = content_object_from(*found);
    if (!converted) return std::unexpected(converted.error());
    // std::get throws for any other alternative, so this relies on get_dictionary yielding a
    // dictionary that is not itself marked as a reference, which would convert to a
    // ContentReference.
    return std::move(std::get<ContentDict>(converted->value));
  }
  if (const ContentDict* dict = value.dict()) return *dict;
  return std::unexpected(type_mismatch_error("Dictionary", content_type_name(value)));
}

ContentReference EditResourceDocument::add_object(ContentObject object) {
  // After one failure nothing more is added, so the error kept is the first one and callers can
  // add several objects before checking status().
  if (failure_) return ContentReference{};
  // The lambda brings conversion and write errors to one exit, where failure_ is set.
  EditResult<platform::pdf::ObjectId> id = [&]() -> EditResult<platform::pdf::ObjectId> {
    // A stream's reference is already the new object.
    auto converted = edit_object_from(doc_, object);
    if (!converted) return std::unexpected(converted.error());
    if (object.stream() != nullptr) return *converted->id();
    auto added = doc_.add_object(*converted);
    if (!added) return std::unexpected(write_failed(added.error()));
    return *added;
  }();
  if (!id) {
    failure_ = id.error();
    // This default reference only fills the return value; it names no added object.
    return ContentReference{};
  }
  return ContentReference{id->number, static_cast<std::uint16_t>(id->generation)};
}

EditResult<void> EditResourceDocument::status() const {
  if (failure_) return std::unexpected(*failure_);
  return {};
}

}  // namespace tunsel::pdf
