/*
 * Both ways of opening hand the reader's result to one function, which turns a failure into a load
 * error or builds the document with a new, empty glyph store.
 */
#include "tunsel/source_document.h"

#include "record/shared_glyph_refs.h"

namespace tunsel {
namespace {

std::expected<SourceDocument, CoreError> loaded(
    platform::pdf::PdfResult<platform::pdf::Document> opened,
    std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  if (!opened) {
    // Only an encryption failure carries the reader's message; other kinds give the same "Invalid"
    // as a document without pages.
    if (opened.error().kind == platform::pdf::PdfErrorKind::Encrypted) {
      return std::unexpected(
          CoreError{CoreError::Load{"Decryption(" + opened.error().message + ")"}});
    }
    return std::unexpected(CoreError{CoreError::Load{"Invalid"}});
  }
  // A file that opens but has no page shows nothing and is no document to record.
  if (opened->page_count() == 0) return std::unexpected(CoreError{CoreError::Load{"Invalid"}});
  return SourceDocument{std::move(*opened), std::move(bytes),
                        std::make_shared<record::SharedGlyphRefs>()};
}

}  // namespace

std::expected<SourceDocument, CoreError> open_document(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  // The same buffer goes to the reader and into the document, which shares its ownership.
  return loaded(platform::pdf::Document::open_bytes(bytes), bytes);
}

std::expected<SourceDocument, CoreError> open_document_file(const std::filesystem::path& path) {
  return loaded(platform::pdf::Document::open_file(path), nullptr);
}

}  // namespace tunsel
