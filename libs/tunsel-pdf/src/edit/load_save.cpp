#include "tunsel-pdf/edit/load_save.h"

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/format.h>

namespace tunsel::pdf {

using platform::pdf::EditDocument;
using platform::pdf::PdfErrorKind;

PdfEditError edit_error_from_pdf_error(const platform::pdf::PdfError& error) {
  return PdfEditError{"invalid-pdf", error.message};
}

namespace {

PdfEditError encrypted_error() {
  return PdfEditError{"encrypted", "Remove PDF password protection before editing."};
}

}  // namespace

EditResult<EditDocument> load_pdf_for_edit(std::span<const std::uint8_t> bytes) {
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  auto doc = EditDocument::open_bytes(std::move(shared));
  if (!doc) {
    // A file that needs a password is refused by the reader itself.
    if (doc.error().kind == PdfErrorKind::Encrypted) return std::unexpected(encrypted_error());
    return std::unexpected(edit_error_from_pdf_error(doc.error()));
  }
  if (doc->encrypted()) return std::unexpected(encrypted_error());
  if (doc->page_ids().empty()) return edit_failure("no-pages", "The PDF has no pages.");
  return std::move(*doc);
}

EditResult<std::vector<std::uint8_t>> save_pdf_for_edit(EditDocument& doc) {
  if (auto compressed = doc.compress_plain_streams(kFlateMinSaving); !compressed) {
    return edit_failure("write-failed", compressed.error().message);
  }
  auto bytes = doc.write_whole();
  if (!bytes) return edit_failure("write-failed", bytes.error().message);
  // The check parses the bytes in place rather than a copy of them: a large output is held
  // once, and handed back when the check's document is gone.
  auto held = std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes));
  {
    auto check = EditDocument::open_bytes(held);
    if (!check) return edit_failure("write-failed", check.error().message);
  }
  return std::move(*held);
}

EditResult<std::vector<std::size_t>> select_pages(std::span<const std::size_t> requested,
                                                  std::size_t page_count) {
  for (std::size_t number : requested) {
    // Unsigned, so that page 0 wraps around and is refused with the rest.
    if (number - 1 >= page_count) {
      return edit_failure("page-range",
                          fmt::format("Page numbers must be from 1 through {}.", page_count));
    }
  }
  std::vector<std::size_t> pages;
  if (requested.empty()) {
    pages.reserve(page_count);
    for (std::size_t n = 1; n <= page_count; ++n) pages.push_back(n);
    return pages;
  }
  pages.assign(requested.begin(), requested.end());
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

}  // namespace tunsel::pdf
