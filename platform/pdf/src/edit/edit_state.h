// The state behind an EditDocument (private to platform/pdf).
#pragma once

#include <mupdf/pdf.h>

#include "platform/pdf/document.h"
#include "platform/pdf/edit_document.h"

namespace tunsel::platform::pdf {

struct EditDocumentState {
  Document document;     // keeps what it was parsed from: the bytes, or the open file
  bool created = false;  // made by EditDocument::create

  pdf_document* doc() const { return static_cast<pdf_document*>(document.raw()); }
};

namespace detail {

// Wraps an object the caller holds one reference to; the handle takes that reference over.
Object adopt_object(pdf_obj* obj, const std::shared_ptr<const void>& owner);

}  // namespace detail
}  // namespace tunsel::platform::pdf
