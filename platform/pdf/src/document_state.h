// The state behind a Document (private to platform/pdf).
#pragma once

#include <memory>
#include <string>
#include <utility>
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
  // The pages with a box_error, by object: few or none, so a look-up by object stays cheap.
  std::vector<std::pair<ObjectId, std::string>> box_errors;
  bool encrypted = false;
  bool repaired = false;

  DocumentState() = default;
  void set_pages(std::vector<PageEntry> list) {
    pages = std::move(list);
    box_errors.clear();
    for (const PageEntry& page : pages) {
      if (page.box_error && page.dict.id())
        box_errors.emplace_back(*page.dict.id(), *page.box_error);
    }
  }
  DocumentState(const DocumentState&) = delete;
  DocumentState& operator=(const DocumentState&) = delete;
  ~DocumentState() {
    pages.clear();  // drop our object references before the document
    pdf_document* d = doc;
    if (d != nullptr) detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_document(ctx, d); });
  }
};

}  // namespace tunsel::platform::pdf
