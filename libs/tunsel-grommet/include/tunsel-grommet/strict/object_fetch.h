// Object fetch, reference resolution and stream objects.
//
// A fetch finds the object's entry along the chain, reads it at its offset or out of its object
// stream, and checks it is the object asked for. Free, missing or differently numbered entries
// read as null (`Absent`). References are followed at most `limits::kMaxReferenceSteps` steps;
// nested stream reads (an indirect /Length, an object stream inside an object stream...) at most
// `limits::kMaxNestedReads` levels. Fetched
// values are shared, immutable handles; plain objects are kept in the document's resolved
// cache, so a value shared by many pages is parsed once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tunsel-grommet/strict/document.h"
#include "tunsel-grommet/strict/filters.h"

namespace tunsel::grommet {

using SharedObject = std::shared_ptr<const PdfObject>;

struct ObjectLocation {
  bool in_object_stream = false;
  std::uint64_t offset = 0;  // Direct: absolute position of "n g obj"
  std::uint64_t end = 0;     // Direct: after "endobj" (streams: see FetchedObject)
  std::uint32_t stream = 0;  // InObjectStream
  std::uint32_t index = 0;   // InObjectStream
};

struct FetchedObject {
  SharedObject value;  // for a stream object, its dictionary
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  ObjectLocation location;
  std::optional<std::uint64_t> stream_data_start;
};

struct StreamObject {
  FetchedObject object;  // location.end after "endstream"/"endobj"
  std::uint64_t data_offset = 0;
  std::uint64_t data_length = 0;
  std::vector<Bytes> filters;
  std::vector<std::optional<PdfDict>> decode_parms;
};

struct StreamReadResult {
  enum class Kind { Stream, NotAStream, Absent };
  Kind kind = Kind::Absent;
  StreamObject stream;   // Stream
  FetchedObject object;  // NotAStream
};

// nullopt: Absent.
Strict<std::optional<FetchedObject>> fetch_xref_object(StrictDocument& document,
                                                       std::uint32_t number,
                                                       std::uint16_t generation);
// One fetch: null for Absent, else the value (a stream's dictionary).
Strict<PdfObject> fetch_object_value(StrictDocument& document, std::uint32_t number,
                                     std::uint16_t generation);
// Follows references to a value that is not a reference (a copy of it).
Strict<PdfObject> resolve_reference(StrictDocument& document, const PdfObject& value);
// The same, as a shared handle (no copy of a fetched value).
Strict<SharedObject> resolve_shared(StrictDocument& document, const PdfObject& value);
Strict<std::optional<XrefEntry>> lookup_xref_entry(StrictDocument& document, std::uint32_t number);
Strict<StreamReadResult> resolve_stream_length(StrictDocument& document, std::uint32_t number,
                                               std::uint16_t generation);
Strict<std::vector<Bytes>> check_stream_filters(StrictDocument& document, const PdfDict& dict);
Strict<std::vector<std::optional<PdfDict>>> read_stream_decode_parms(StrictDocument& document,
                                                                     const PdfDict& dict);

// The guard around every nested stream read; leaving happens when the guard is destroyed.
class NestedRead {
 public:
  static Strict<NestedRead> enter(StrictDocument& document);
  NestedRead(NestedRead&& other) noexcept : document_(other.document_) {
    other.document_ = nullptr;
  }
  NestedRead(const NestedRead&) = delete;
  NestedRead& operator=(const NestedRead&) = delete;
  NestedRead& operator=(NestedRead&&) = delete;
  ~NestedRead();

 private:
  explicit NestedRead(StrictDocument& document) : document_(&document) {}
  StrictDocument* document_;
};

}  // namespace tunsel::grommet
