// The state behind a Document (private to platform/pdf).
#pragma once

#include <memory>
#include <vector>

#include <mupdf/pdf.h>

#include "guard.h"
#include "platform/pdf/document.h"

namespace tunsel::platform::pdf {

// Objects kept inside the state carry no owner (they would keep the state alive forever);
// handles given out get the document's owner attached.
struct DocumentState {
  pdf_document* doc = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // open_bytes only
  std::vector<PageEntry> pages;
  bool encrypted = false;
  bool repaired = false;

  DocumentState() = default;
  DocumentState(const DocumentState&) = delete;
  DocumentState& operator=(const DocumentState&) = delete;
  ~DocumentState() {
    pages.clear();  // drop our object references before the document
    pdf_document* d = doc;
    if (d != nullptr) detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_document(ctx, d); });
  }
};

}  // namespace tunsel::platform::pdf
