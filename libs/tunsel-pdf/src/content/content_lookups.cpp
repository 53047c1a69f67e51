/*
 * Reads typed values out of PDF dictionaries: a matrix, a named resource, an array's items and the
 * parts of a soft mask. The matrix and resource readers keep malformed input apart from absence,
 * with an error for the first and the identity or an empty optional for the second. The array and
 * soft mask readers have no error to give, so a wrong type and a missing entry both come back as
 * nullopt.
 */
#include "tunsel-pdf/content/content_lookups.h"

#include <cmath>

#include "tunsel-pdf/edit/object_lookup.h"

namespace tunsel::pdf {

using platform::pdf::Object;

EditResult<Affine> read_pdf_matrix(const Object& dict) {
  const Object matrix = dict.get("Matrix");
  // Only a direct null counts as absent and gives the identity; a reference goes on to the type
  // error below, even if its target is an array.
  if (matrix.is_null() && !matrix.is_reference()) return Affine{1, 0, 0, 1, 0, 0};
  if (matrix.is_reference() || !matrix.is_array()) {
    return std::unexpected(type_mismatch_error("Array", object_type_name(matrix)));
  }
  if (matrix.size() != 6) {
    return edit_failure("invalid-pdf", "A matrix must contain six numbers.");
  }
  double out[6];
  for (std::size_t i = 0; i < 6; ++i) {
    auto value = pdf_number(matrix.at(i));
    if (!value) return std::unexpected(value.error());
    out[i] = *value;
  }
  for (double v : out) {
    if (!std::isfinite(v)) return edit_failure("invalid-pdf", "Nonfinite PDF matrix.");
  }
  return Affine{out[0], out[1], out[2], out[3], out[4], out[5]};
}

EditResult<std::optional<ContentObject>> named_resource(const ResourceDocument& document,
                                                        const ContentDict& resources,
                                                        std::string_view category,
                                                        std::string_view name) {
  const ContentObject* value = find_entry(resources, category);
  // A missing category and a missing name both succeed with an empty optional; an error means the
  // category's value could not be read as a dictionary.
  if (value == nullptr) return std::optional<ContentObject>();
  auto entries = document.dictionary(*value);
  if (!entries) return std::unexpected(entries.error());
  const ContentObject* found = find_entry(*entries, name);
  if (found == nullptr) return std::optional<ContentObject>();
  return std::optional<ContentObject>(*found);
}

EditResult<Object> take_dictionary(const platform::pdf::EditDocument& doc, Object object) {
  return get_dictionary(doc, object);
}

std::optional<std::vector<Object>> object_as_array(const Object& object) {
  if (!object.is_array()) return std::nullopt;
  std::vector<Object> items;
  items.reserve(object.size());
  for (std::size_t i = 0; i < object.size(); ++i) items.push_back(object.at(i));
  return items;
}

std::optional<Object> soft_mask_entry(const Object& extgstate) {
  Object mask = extgstate.get("SMask").resolve();
  // A name such as None, which switches masking off, ends here as nullopt, and so does a stream.
  if (!mask.is_dict() || mask.is_stream()) return std::nullopt;
  return mask;
}

std::optional<Object> soft_mask_group(const Object& soft_mask) {
  Object group = soft_mask.get("G");
  if (!group.is_stream()) return std::nullopt;
  return group.resolve();
}

}  // namespace tunsel::pdf
