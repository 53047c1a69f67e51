/*
 * Copies a source document's objects into a target in two passes. The first picks the objects to
 * keep and fixes their new numbers; the second converts and adds them in that same order. Because
 * the whole number map exists before anything is written, forward and circular references can be
 * rewritten at once. The returned copy keeps the map and a pointer to the target, so the target
 * must outlive it and stay at the same address while convert is used.
 */
#include "renumbered_copy.h"

#include <unordered_set>
#include <vector>

#include "platform/pdf/edit_object.h"
#include "platform/pdf/limits.h"

namespace tunsel::pdf::impose::detail {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;
using platform::pdf::ObjectKind;
using platform::pdf::StreamBytes;

namespace {

// Objects that belong to the file's structure rather than its content.
bool structural(const Object& object) {
  if (!object.is_stream()) return false;
  const Object type = object.get("Type");
  return type.is_name("XRef") || type.is_name("ObjStm");
}

}  // namespace

std::expected<RenumberedCopy, std::string> RenumberedCopy::copy_all(const EditDocument& source,
                                                                    EditDocument& target) {
  RenumberedCopy copy(target);
  std::optional<std::uint32_t> encrypt;
  // Only an encryption dictionary stored as its own object has a number to skip; a direct one in
  // the trailer gives no id.
  if (auto id = source.trailer().get("Encrypt").id()) encrypt = id->number;
  std::vector<ObjectId> ids;
  for (const ObjectId& id : source.object_ids()) {
    if (encrypt && id.number == *encrypt) continue;
    if (structural(source.reference(id))) continue;
    ids.push_back(id);
  }
  // Read before anything is added, since the map below predicts numbers from it. With a base of 2,
  // kept objects 3, 5 and 9 become 2, 3 and 4.
  const std::uint32_t base = target.next_object_number();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    copy.new_number_.emplace(ids[i].number, base + static_cast<std::uint32_t>(i));
  }
  for (const ObjectId& id : ids) {
    const Object ref = source.reference(id);
    const std::uint32_t expected = copy.new_number_.at(id.number);
    std::expected<ObjectId, std::string> added;
    if (ref.is_stream()) {
      // Depth 0 keeps convert from turning the object's own reference into a reference to its
      // copy; its contents are converted instead.
      auto dict = copy.convert(ref, 0);
      if (!dict) return std::unexpected(dict.error());
      auto raw = ref.raw_stream();
      if (!raw) return std::unexpected("Failed to read source stream: " + raw.error().message);
      // The bytes pass through undecoded, and the Filter entries converted with the dictionary
      // still describe them.
      auto made = target.add_stream(*dict, *raw, StreamBytes::Encoded);
      if (!made) return std::unexpected(made.error().message);
      added = *made;
    } else {
      auto value = copy.convert(ref.resolve(), 0);
      if (!value) return std::unexpected(value.error());
      auto made = target.add_object(*value);
      if (!made) return std::unexpected(made.error().message);
      added = *made;
    }
    // References already written rely on the predicted numbers. If the target hands out a
    // different one, they would point at the wrong objects, so the copy fails.
    if (added->number != expected) {
      return std::unexpected(std::string("Failed to copy source objects: numbering out of step"));
    }
  }
  return copy;
}

std::expected<Object, std::string> RenumberedCopy::convert(const Object& value) const {
  // Depth 1: a reference handed in stays a reference.
  return convert(value, 1);
}

// Recurses through direct arrays and dictionaries only. References are replaced, not followed, so
// cycles between objects cannot cause endless recursion.
std::expected<Object, std::string> RenumberedCopy::convert(const Object& value,
                                                           std::uint32_t depth) const {
  namespace pdf = platform::pdf;
  if (depth > 0 && value.is_reference()) {
    const auto id = value.id();
    if (!id) return pdf::null_object();
    // Looked up by number alone; the old generation is dropped and the new reference uses
    // generation 0.
    auto found = new_number_.find(id->number);
    if (found == new_number_.end()) return pdf::null_object();
    return target_->reference(ObjectId{found->second, 0});
  }
  // Bounds the recursion for deeply nested direct values, which would otherwise use up the stack.
  if (depth > platform::pdf::limits::kMaxCopyDepth) {
    return std::unexpected(std::string("Failed to copy source objects: nested too deeply"));
  }
  switch (value.kind()) {
    case ObjectKind::Null: return pdf::null_object();
    case ObjectKind::Bool: return pdf::bool_object(*value.as_bool());
    case ObjectKind::Int: return pdf::int_object(*value.as_int());
    case ObjectKind::Real: return pdf::real_object(static_cast<float>(*value.as_number()));
    case ObjectKind::Name: return pdf::name_object(*value.as_name());
    case ObjectKind::String: return pdf::string_object(*value.as_string());
    case ObjectKind::Array: {
      // Containers are created by the target, so the result does not depend on the source
      // document's containers.
      Object out = target_->new_array();
      for (std::size_t i = 0; i < value.size(); ++i) {
        auto item = convert(value.at(i), depth + 1);
        if (!item) return item;
        if (auto pushed = pdf::push_item(out, *item); !pushed) {
          return std::unexpected(pushed.error().message);
        }
      }
      return out;
    }
    case ObjectKind::Dict: {
      Object out = target_->new_dict();
      for (std::size_t i = 0; i < value.size(); ++i) {
        auto item = convert(value.value_at(i), depth + 1);
        if (!item) return item;
        if (auto set = pdf::set_entry(out, value.key_at(i), *item); !set) {
          return std::unexpected(set.error().message);
        }
      }
      return out;
    }
  }
  // Reached for a kind without a case above; such a value becomes null and does not fail the copy.
  return pdf::null_object();
}

}  // namespace tunsel::pdf::impose::detail
