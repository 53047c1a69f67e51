// The small lookups the content editors share: a form's Matrix, a named resource, a
// dictionary taken from an object the caller gives up, an array's elements, and the soft mask
// of a graphics state with its group form.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/resource_entries.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// The Matrix of a form or appearance stream dictionary; the identity when it has none.
// Errors ("invalid-pdf"): "A matrix must contain six numbers." for an array of another
// length, the type mismatch naming "Integer or Real" for an element that is no number (a
// reference included), "Nonfinite PDF matrix.", and the type mismatch naming "Array" for any
// other value (a reference is not followed).
EditResult<Affine> read_pdf_matrix(const platform::pdf::Object& dict);

// The value stored under `name` (decoded name bytes, looked up as they are) in the `category`
// of `resources`, as stored (a reference is not followed); nothing when the category or the
// name is absent. Error: the category does not resolve to a dictionary.
EditResult<std::optional<ContentObject>> named_resource(const ResourceDocument& document,
                                                        const ContentDict& resources,
                                                        std::string_view category,
                                                        std::string_view name);

// get_dictionary of an object the caller hands over; the object is released in every case.
EditResult<platform::pdf::Object> take_dictionary(const platform::pdf::EditDocument& doc,
                                                  platform::pdf::Object object);

// The elements of an array (as stored; a reference to an array is followed, as by every
// accessor); nothing for any other kind.
std::optional<std::vector<platform::pdf::Object>> object_as_array(
    const platform::pdf::Object& object);

// The SMask of a graphics-state dictionary when it is a dictionary (a reference followed);
// nothing when absent or anything else, such as the name None.
std::optional<platform::pdf::Object> soft_mask_entry(const platform::pdf::Object& extgstate);

// The group form G of a soft-mask dictionary when it is a stream; nothing otherwise.
std::optional<platform::pdf::Object> soft_mask_group(const platform::pdf::Object& soft_mask);

}  // namespace tunsel::pdf
