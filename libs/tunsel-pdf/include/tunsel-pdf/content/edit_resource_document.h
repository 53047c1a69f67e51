// Content objects and the objects of an editable document, converted both ways, and the
// editable document seen as the `ResourceDocument` that resource editing writes to.
#pragma once

#include <optional>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/resource_entries.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// `object` as a content object: references stay references (a stream, which only lives as an
// indirect object, becomes its reference), strings take the literal form (the document keeps
// no form), dictionary entries keep their order. Error: "invalid-pdf" past
// platform::pdf::limits::kMaxCopyDepth nested containers.
EditResult<ContentObject> content_object_from(const platform::pdf::Object& object);

// `object` as an object of `doc`: a stream (which cannot be a direct value) is added as a new
// object with its stored bytes kept, and its reference takes its place. Errors:
// "write-failed" with the library's message, "invalid-pdf" past kMaxCopyDepth nested
// containers.
EditResult<platform::pdf::Object> edit_object_from(platform::pdf::EditDocument& doc,
                                                   const ContentObject& object);

// Resource editing against an editable document. `add_object` cannot answer an error, so its
// first failure is kept: check `status()` before saving (a failed add answers the reference
// 0 0 R, which names no object).
class EditResourceDocument final : public ResourceDocument {
 public:
  explicit EditResourceDocument(platform::pdf::EditDocument& doc) : doc_(doc) {}

  // get_dictionary of the value (a reference followed, a direct dictionary copied); a
  // reference to a free or absent object gives an empty dictionary.
  EditResult<ContentDict> dictionary(const ContentObject& value) const override;
  ContentReference add_object(ContentObject object) override;

  // The first failure of add_object, or success.
  EditResult<void> status() const;

 private:
  platform::pdf::EditDocument& doc_;
  std::optional<PdfEditError> failure_;
};

}  // namespace tunsel::pdf
