/*
 * Lists the pages of a document and reads values from page dictionaries, including those inherited
 * from ancestors. Inherited lookups share find_inherited, which returns the value as stored; its
 * callers then resolve it and hand out a copy. Failures of any kind come back as an empty
 * optional, so a caller cannot tell a missing value from a malformed one.
 */
#include "tunsel-pdf/edit/page_tree.h"

#include "platform/text/utf8.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

namespace {

std::optional<Object> copied(const EditDocument& doc, const Object& object) {
  auto copy = copy_object(doc, object);
  if (!copy) return std::nullopt;
  return std::move(*copy);
}

// The dictionary of a stream as a direct object (the stream's data stays behind).
Object stream_dictionary(const EditDocument& doc, const Object& stream) {
  auto id = stream.id();
  return id ? doc.document().object(id->number) : Object();
}

// Walks from `page` through the Parent chain to the first dictionary holding `key`; gives
// that dictionary's value as stored.
std::optional<Object> find_inherited(const EditDocument& doc, const Object& page,
                                     std::string_view key) {
  Object node = page;
  // The limit ends a Parent chain that loops, with nothing found.
  for (std::size_t examined = 0; examined < limits::kMaxInheritanceNodes; ++examined) {
    if (examined > 0) {
      // Each ancestor must be a dictionary in its own right; a stream is refused.
      if (node.is_stream() || !node.is_dict()) return std::nullopt;
    }
    if (auto value = dictionary_entry(node, key)) return value;
    auto parent = dictionary_entry(node, "Parent");
    if (!parent) return std::nullopt;
    if (parent->is_reference()) {
      auto next = follow_reference(doc, *parent);
      if (!next) return std::nullopt;
      node = std::move(*next);
    } else {
      // A Parent stored directly in the dictionary is climbed as well, not only one held as a
      // reference.
      node = std::move(*parent);
    }
  }
  return std::nullopt;
}

}  // namespace

// Takes a short way for a flat tree, where the root's Kids are the pages themselves, and otherwise
// leaves the walk to page_ids. The ids come in the order of Kids.
std::vector<ObjectId> collect_page_ids(const EditDocument& doc) {
  auto root = resolve_object(doc, doc.trailer().get("Root"));
  std::optional<Object> pages;
  if (root) {
    if (auto entry = dictionary_entry(*root, "Pages")) pages = resolve_object(doc, *entry);
  }
  if (pages) {
    Object kids = pages->get("Kids");
    Object count = pages->get("Count");
    // In a flat tree Count equals the number of Kids: three pages give 3 and 3. Two branches with
    // five pages each give 10 and 2 and take the full walk. Equal numbers are not proof, since a
    // branch may hold a single page, so the kids are examined too.
    if (kids.is_array() && count.is_int() &&
        count.as_int() == static_cast<std::int64_t>(kids.size())) {
      std::vector<ObjectId> ids;
      ids.reserve(kids.size());
      for (std::size_t i = 0; i < kids.size(); ++i) {
        Object kid = kids.at(i);
        if (!kid.is_reference()) break;
        // Only leaves make a flat tree: a kid that is an intermediate node (or no dictionary)
        // sends the tree to the full walk.
        Object node = kid.resolve();
        if (node.is_stream() || !node.is_dict() || !node.get("Kids").is_null()) break;
        ids.push_back(*kid.id());
      }
      // A break above leaves fewer ids than kids, which rejects the partial list.
      if (ids.size() == kids.size()) return ids;
    }
  }
  return doc.page_ids();
}

// A stream yields its dictionary here, while get_dictionary refuses it. Other objects that are not
// dictionaries give nothing.
std::optional<Object> resolve_object(const EditDocument& doc, const Object& object) {
  auto target = follow_reference(doc, object);
  if (!target) return std::nullopt;
  if (target->is_stream()) return copied(doc, stream_dictionary(doc, *target));
  if (!target->is_dict()) return std::nullopt;
  return copied(doc, *target);
}

std::optional<Object> inherited_page_entry(const EditDocument& doc, const Object& page,
                                           std::string_view key) {
  auto value = find_inherited(doc, page, key);
  if (!value) return std::nullopt;
  return resolve_object(doc, *value);
}

// The nearest holder of the key decides; if its value is not an array, higher ancestors are not
// tried. The items come back as stored, so some may still be references.
std::optional<std::vector<Object>> inherited_page_value(const EditDocument& doc, const Object& page,
                                                        std::string_view key) {
  auto value = find_inherited(doc, page, key);
  if (!value) return std::nullopt;
  auto target = value->is_reference() ? follow_reference(doc, *value) : value;
  if (!target || target->is_stream() || !target->is_array()) return std::nullopt;
  auto copy = copied(doc, *target);
  if (!copy) return std::nullopt;
  std::vector<Object> items;
  items.reserve(copy->size());
  for (std::size_t i = 0; i < copy->size(); ++i) items.push_back(copy->at(i));
  return items;
}

std::optional<Object> resolved_copy(const EditDocument& doc, const Object& object) {
  auto target = follow_reference(doc, object);
  if (!target) return std::nullopt;
  return copied(doc, *target);
}

std::optional<Object> dictionary_entry(const Object& dict, std::string_view key) {
  Object value = dict.get(key);
  // A reference counts as an entry even if it leads to null, which leaves that decision to the
  // caller who resolves it.
  if (value.is_null() && !value.is_reference()) return std::nullopt;
  return value;
}

// Accepts a name or a string and strips all leading slashes, so "//F1" gives "F1". A text of
// slashes alone gives an empty string, not an empty optional.
std::optional<std::string> resource_name(const Object& object) {
  if (object.is_reference()) return std::nullopt;
  std::optional<std::string> bytes = object.as_name();
  if (!bytes) bytes = object.as_string();
  if (!bytes) return std::nullopt;
  std::string text = platform::text::valid_utf8(*bytes);
  const std::size_t start = text.find_first_not_of('/');
  return start == std::string::npos ? std::string() : text.substr(start);
}

// Needs six direct numbers, in the order a to f; items after the sixth are ignored and a reference
// among the six is refused.
std::optional<Affine> matrix_from_operands(std::span<const Object> items) {
  if (items.size() < 6) return std::nullopt;
  double m[6];
  for (std::size_t i = 0; i < 6; ++i) {
    auto value = items[i].is_reference() ? std::nullopt : items[i].as_number();
    if (!value) return std::nullopt;
    m[i] = *value;
  }
  return Affine{m[0], m[1], m[2], m[3], m[4], m[5]};
}

}  // namespace tunsel::pdf
