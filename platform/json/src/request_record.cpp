/*
 * Matches a request value against a record's field list and passes the matching parts to the
 * caller's read_field by field index. Objects are walked in text order, arrays in the order of the
 * field list, and the first failure ends the read. On success the returned flags tell which fields
 * were given, so the caller can fill in the optional ones left out.
 */
#include "platform/json/request_record.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace tunsel::platform::json {

std::expected<PresentFields, ReadError> read_record(const RequestValue& value,
                                                    const RecordShape& shape,
                                                    const FieldReader& read_field) {
  // A shape that is too large is a programming error, so it throws instead of blaming the request.
  if (shape.fields.size() > kMaxRecordFields)
    throw std::logic_error("record with more fields than read_record supports");
  PresentFields present;

  if (value.kind() == ValueKind::Object) {
    std::vector<std::string_view> keys;
    if (shape.unknown_keys == UnknownKeys::Refuse) {
      keys.reserve(shape.fields.size());
      for (const RecordField& field : shape.fields) keys.push_back(field.key);
    }
    for (const RequestMember& member : value.members()) {
      // The field count serves as the "no match" index, since valid indexes stay below it.
      std::size_t index = shape.fields.size();
      for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i].key == member.key) {
          index = i;
          break;
        }
      }
      if (index == shape.fields.size()) {
        if (shape.unknown_keys == UnknownKeys::Refuse)
          return std::unexpected(unknown_field(member, keys));
        // The value of an ignored key is not examined, and repeats of that key go unnoticed.
        continue;
      }
      // Checked before the second value is read, so a repeated key is refused whatever it holds.
      if (present[index]) return std::unexpected(duplicate_field(member));
      present[index] = true;
      if (auto read = read_field(index, member.value); !read)
        return std::unexpected(std::move(read.error()));
    }
    // Runs after the whole object, so a bad member is reported ahead of a missing one. Among
    // missing fields the first in the shape's order is named.
    for (std::size_t i = 0; i < shape.fields.size(); ++i)
      if (shape.fields[i].required && !present[i])
        return std::unexpected(missing_field(shape.fields[i].key, value));
    return present;
  }

  if (value.kind() == ValueKind::Array && shape.array_form) {
    const auto elements = value.elements();
    const std::size_t count = std::min(elements.size(), shape.fields.size());
    // Elements are read before the length is judged, so a bad element is reported ahead of a wrong
    // count.
    for (std::size_t i = 0; i < count; ++i) {
      present[i] = true;
      if (auto read = read_field(i, elements[i]); !read)
        return std::unexpected(std::move(read.error()));
    }
    if (elements.size() > shape.fields.size())
      return std::unexpected(
          invalid_length(elements.size(), "fewer elements in array", value.last()));
    // The length reported is the index of the first required field without an element: one element
    // for three required fields gives "invalid length 1".
    for (std::size_t i = count; i < shape.fields.size(); ++i)
      if (shape.fields[i].required)
        return std::unexpected(invalid_length(
            i, fmt::format("struct {} with {} elements", shape.name, shape.fields.size()),
            value.last()));
    return present;
  }

  return std::unexpected(invalid_type(value, fmt::format("struct {}", shape.name)));
}

}  // namespace tunsel::platform::json
