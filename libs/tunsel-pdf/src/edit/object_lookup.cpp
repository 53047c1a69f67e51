/*
 * Turns PDF references into the objects they stand for, with errors that name what was wrong. The
 * lookups go through resolve_chain, which tells three outcomes apart: an object, a reference to
 * nothing, and a chain too long to follow. get_object_checked reads the second as null and reports
 * the third, while follow_reference gives nothing for both. A stream is kept as a reference
 * throughout, so callers test is_stream before they treat a result as a dictionary.
 */
#include "tunsel-pdf/edit/object_lookup.h"

#include <unordered_set>

#include <fmt/format.h>

#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;
using platform::pdf::ObjectKind;

std::string_view object_type_name(const Object& object) {
  // A stream is held as a reference as well, so it must be told apart here, before the kind is
  // looked at.
  if (object.is_reference()) return object.is_stream() ? "Stream" : "Reference";
  switch (object.kind()) {
    case ObjectKind::Null: return "Null";
    case ObjectKind::Bool: return "Boolean";
    case ObjectKind::Int: return "Integer";
    case ObjectKind::Real: return "Real";
    case ObjectKind::Name: return "Name";
    case ObjectKind::String: return "String";
    case ObjectKind::Array: return "Array";
    case ObjectKind::Dict: return object.is_stream() ? "Stream" : "Dictionary";
  }
  return "Null";
}

PdfEditError type_mismatch_error(std::string_view expected, std::string_view found) {
  return PdfEditError{
      "invalid-pdf",
      fmt::format("object has wrong type; expected type {} but found type {}", expected, found)};
}

EditResult<Object> copy_object(const EditDocument& doc, const Object& object) {
  auto copy = doc.copy_keeping_numbers(object);
  if (!copy) return edit_failure("invalid-pdf", copy.error().message);
  return std::move(*copy);
}

namespace {

// The object `object` stands for, or nothing when a reference names a free or absent object.
EditResult<std::optional<Object>> resolve_chain(const EditDocument& doc, const Object& object) {
  Object current = object;
  // A stream is only ever reached through its reference; it stays one.
  for (std::size_t hops = 0; hops < limits::kMaxReferenceChain; ++hops) {
    if (!current.is_reference()) return std::optional<Object>(std::move(current));
    const ObjectId id = current.id().value_or(ObjectId{});
    // A missing object is a successful result without a value, which keeps it distinct from the
    // error for a chain that is too long.
    if (!doc.has_object(id.number)) return std::optional<Object>();
    // This has to come before the next step, since fetching by number gives only the stream's
    // dictionary and leaves the data behind.
    if (current.is_stream()) return std::optional<Object>(std::move(current));
    // One step: the object stored under the number, which may itself be a reference.
    current = doc.document().object(id.number);
  }
  // The object fetched by the last hop has not been examined yet; if it is direct, the chain ended
  // just within the limit.
  if (!current.is_reference()) return std::optional<Object>(std::move(current));
  return edit_failure("invalid-pdf",
                      "dereferencing object reached limit, may indicate a reference cycle");
}

}  // namespace

EditResult<Object> get_object_checked(const EditDocument& doc, const Object& object) {
  auto found = resolve_chain(doc, object);
  if (!found) return std::unexpected(found.error());
  // A reference to an object that is free or absent stands for null, as PDF reads it.
  return found->value_or(Object());
}

// Suits callers that treat a dangling reference and an endless chain alike; a direct null still
// comes back as an object.
std::optional<Object> follow_reference(const EditDocument& doc, const Object& value) {
  auto found = resolve_chain(doc, value);
  if (!found) return std::nullopt;
  return std::move(*found);
}

EditResult<Object> get_dictionary(const EditDocument& doc, const Object& object) {
  auto found = get_object_checked(doc, object);
  if (!found) return std::unexpected(found.error());
  // The stream test is separate because a stream can also have the dictionary kind.
  if (found->is_stream() || !found->is_dict()) {
    return std::unexpected(type_mismatch_error("Dictionary", object_type_name(*found)));
  }
  return copy_object(doc, *found);
}

// An Integer is rounded to single precision, so 16777217 gives 16777216. A reference is refused,
// not followed, so the caller must resolve it first.
EditResult<double> pdf_number(const Object& object) {
  if (!object.is_reference()) {
    if (auto i = object.as_int()) return static_cast<double>(static_cast<float>(*i));
    if (auto r = object.as_number()) return *r;
  }
  return std::unexpected(type_mismatch_error("Integer or Real", object_type_name(object)));
}

EditResult<std::optional<Object>> lookup_inherited_entry(const EditDocument& doc, ObjectId page,
                                                         std::string_view key) {
  std::unordered_set<std::uint32_t> visited;
  ObjectId current = page;
  for (;;) {
    // The page itself is entered too, so a Parent that leads back to it is caught on the second
    // visit.
    if (!visited.insert(current.number).second) {
      return edit_failure("invalid-pdf", "The page tree contains a cycle.");
    }
    auto node = get_object_checked(doc, doc.reference(current));
    if (!node) return std::unexpected(node.error());
    if (node->is_stream() || !node->is_dict()) {
      return std::unexpected(type_mismatch_error("Dictionary", object_type_name(*node)));
    }
    Object value = node->get(key);
    // A reference counts as an entry here whatever it leads to; its target is examined next.
    if (!value.is_null() || value.is_reference()) {
      auto target = get_object_checked(doc, value);
      if (!target) return std::unexpected(target.error());
      // An entry that stands for null is no entry: the ancestors decide.
      if (target->is_null()) return std::optional<Object>();
      auto copy = copy_object(doc, *target);
      if (!copy) return std::unexpected(copy.error());
      return std::optional<Object>(std::move(*copy));
    }
    Object parent = node->get("Parent");
    // Only a Parent held as a reference is climbed. Anything else ends the search with no value,
    // which is not an error.
    if (!parent.is_reference()) return std::optional<Object>();
    current = parent.id().value_or(ObjectId{});
  }
}

}  // namespace tunsel::pdf
