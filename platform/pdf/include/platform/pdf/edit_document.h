// Editable PDF documents: the objects of a parsed (or new) document changed in memory and
// saved again, whole or as an incremental update.
//
// An `EditDocument` owns one MuPDF document, like `Document`, and hands out the same `Object`
// handles. New containers are bound to the document that made them (`new_dict`, `new_array`);
// MuPDF refuses to put a container or reference of one document into another, so values move
// between documents only through `copy_keeping_numbers` or `import_object`. Scalars (see
// edit_object.h) belong to no document. Like `Document`, an edit document and its handles are
// used by one thread at a time.
//
// Object numbers: `add_object`/`add_stream` take the next free number (`next_object_number`);
// `set_object` writes under a number the caller chose (raising the count when needed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/pdf/document.h"
#include "platform/pdf/error.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

// What the bytes handed to a stream are.
enum class StreamBytes : std::uint8_t {
  Decoded,  // plain content: the stream's Filter and DecodeParms are removed
  Encoded,  // already encoded as the stream's Filter says; kept exactly
};

// Renumbering of one source document's objects imported into an edit document. Keep one map
// per (source, target) pair for all imports, so an object shared by two imported values is
// copied once.
class ImportMap {
 public:
  ImportMap() = default;

 private:
  friend class EditDocument;
  const void* source = nullptr;         // the source document's MuPDF handle
  std::vector<std::int32_t> target_of;  // source number → target number, 0 when not copied yet
};

struct EditDocumentState;

class EditDocument {
 public:
  // Parses a PDF held in memory (the document keeps the bytes, which an incremental save
  // appends to). Errors as Document::open_bytes: Invalid, Encrypted (a password is needed).
  static PdfResult<EditDocument> open_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  // Parses the PDF file at `path`, which the reader reads as it needs it, never whole; the
  // file stays open while the document lives. Errors as Document::open_file.
  static PdfResult<EditDocument> open_file(const std::filesystem::path& path);
  // A new document: a catalog and an empty page tree.
  static PdfResult<EditDocument> create();

  // The read view of the same document, for the interpreter and the readers of document.h.
  // Its page list is the one of the moment of opening; `page_ids` follows later edits.
  const Document& document() const;

  // True when the trailer names an encryption dictionary (opened with the empty password).
  bool encrypted() const;
  // True when the reader rebuilt the cross-reference table (no incremental save then).
  bool repaired() const;

  Object trailer() const;
  Object catalog() const;
  // An indirect reference to `id`; it resolves to null when no such object exists.
  Object reference(ObjectId id) const;
  // True when object `number` is in use (not free, not beyond the table).
  bool has_object(std::uint32_t number) const;
  // One above the highest object number of the table: the number `add_object` takes next.
  std::uint32_t next_object_number() const;
  // Every object in use, in ascending number.
  std::vector<ObjectId> object_ids() const;
  // The pages in page-tree order (cycles and shared subtrees visited once).
  std::vector<ObjectId> page_ids() const;

  // Empty containers bound to this document.
  Object new_dict() const;
  Object new_array() const;

  // Adds `value` as a new indirect object under the next free number.
  PdfResult<ObjectId> add_object(const Object& value);
  // Adds a stream with `dict` (copied; Length is set by the writer) and `bytes`.
  PdfResult<ObjectId> add_stream(const Object& dict, std::span<const std::uint8_t> bytes,
                                 StreamBytes kind);
  // Replaces the object `number` (or creates it when free or beyond the table). A stream keeps
  // its data under the new dictionary; its data changes through `set_stream_bytes`.
  PdfStatus set_object(std::uint32_t number, const Object& value);
  // Replaces the data of stream `number`, keeping its dictionary.
  PdfStatus set_stream_bytes(std::uint32_t number, std::span<const std::uint8_t> bytes,
                             StreamBytes kind);
  // Frees object `number`.
  PdfStatus delete_object(std::uint32_t number);

  // A deep copy of `value` (taken from any document whose numbers agree with this one, such as
  // a second parse of the same bytes) bound to this document: containers are copied,
  // references keep their numbers and now name this document's objects. A reference itself
  // copies as a reference. Fails with Limit past limits::kMaxCopyDepth nested containers.
  PdfResult<Object> copy_keeping_numbers(const Object& value) const;
  // A deep copy of `value` from another document with every object it reaches copied too,
  // under new numbers of this document (recorded in `map`). Streams keep their stored bytes.
  // Fails with Limit past limits::kMaxCopyDepth nested containers, Failed when `map` was used
  // with another source document.
  PdfResult<Object> import_object(const Object& value, ImportMap& map);

  // Flate-compresses every stream reachable from the trailer that has no Filter yet; the
  // compressed form replaces the data only when it is more than `min_saving` bytes shorter
  // (a short stream gains nothing from a filter entry and a zlib frame). Streams whose data
  // exceeds limits::kDefaultStreamCap stay as they are.
  PdfStatus compress_plain_streams(std::size_t min_saving);

  // Serialises the whole document into memory: unreachable objects left out (numbers kept)
  // unless `prune` is false, no stream re-encoded by the writer, the cross-reference table
  // rebuilt.
  PdfResult<std::vector<std::uint8_t>> write_whole(bool prune = true);
  // Appends the changes since opening to the bytes the document was parsed from, as one
  // incremental update, and returns the whole file. Fails when the file was repaired on
  // opening or the document was created empty.
  PdfResult<std::vector<std::uint8_t>> write_incremental();
  // The same written into the file at `path` (created, or emptied first) instead of memory:
  // the original is copied there piece by piece, then the update is appended.
  PdfStatus write_incremental_to(const std::filesystem::path& path);

  // The bytes the document was parsed from, as the reader sees them: their length at opening,
  // and up to `count` of the first ones.
  std::uint64_t original_size() const;
  PdfResult<std::vector<std::uint8_t>> original_head(std::size_t count) const;
  // Copies those bytes, unchanged, into the file at `path` (created, or emptied first), piece
  // by piece. Fails with Io when `path` cannot be written, or when the original no longer
  // reads to its length (a file truncated since it was opened).
  PdfStatus write_original_to(const std::filesystem::path& path) const;

  // Internal handles (a MuPDF pdf_document*, and the owner attached to Object handles).
  void* raw() const;
  const std::shared_ptr<const void>& owner() const;

 private:
  static EditDocument editing(Document document);

  std::shared_ptr<EditDocumentState> state_;
};

}  // namespace tunsel::platform::pdf
