// Opened PDF documents. The geometry of their pages is in tunsel/page_geometry.h, included
// here since most readers of a document want it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/pdf/document.h"
#include "tunsel/core_error.h"
#include "tunsel/page_geometry.h"

namespace tunsel {

namespace record {
class SharedGlyphRefs;
}

// An opened PDF file: a shared handle to the parsed document. Used by one thread at a time
// (recording); copies share the same document.
struct SourceDocument {
  platform::pdf::Document document;
  // The whole file, kept alive, when it was parsed from memory; none when the document reads
  // its file as it needs it.
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  // The glyph outlines its page recordings have read, for the pages after them; shared by
  // copies, and safe to share with another document opened from the same bytes (never with
  // one of other bytes: fonts are known by their dictionaries). Null: each page reads its
  // own.
  std::shared_ptr<record::SharedGlyphRefs> glyphs;

  std::size_t page_count() const { return document.page_count(); }
};

// Parses the whole file. Fails with CoreError::Load: "Invalid" for what the reader cannot
// parse, "Decryption(<reason>)" for an encrypted file it cannot read (a file that opens with
// the empty user password is read normally).
std::expected<SourceDocument, CoreError> open_document(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes);
// The same on the file at `path`, read as it is needed (a file that cannot be read is Invalid).
std::expected<SourceDocument, CoreError> open_document_file(const std::filesystem::path& path);

}  // namespace tunsel
