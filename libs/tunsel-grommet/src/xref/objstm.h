// Objects inside object streams (/Type /ObjStm).
//
// An object stream is decoded (`limits::kMaxObjectStreamBytes` each,
// `limits::kObjectStreamDecodeBudget` for the whole document) only as far as the wanted object
// needs plus `limits::kObjectStreamStopSlack`; decoded streams stay in a cache of
// `limits::kObjectStreamCacheCapacity`, least recently used out first, with one oversize slot
// for a single larger stream. The header is indexed when a
// stream is decoded: object number to its first header position, and the offsets sorted so the
// end of an object's range is a binary search.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/object.h"
#include "tunsel-grommet/strict/strict_error.h"

namespace tunsel::grommet {

class StrictDocument;

struct ObjectStreamHeader {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs;  // (number, offset from /First)
  // Built with the header: number -> first position in `pairs`; all offsets ascending.
  std::unordered_map<std::uint32_t, std::uint32_t> first_position;
  std::vector<std::uint64_t> sorted_offsets;
  void build_index();
};

struct ObjectStreamRecord {
  ObjectStreamHeader header;
  Bytes decoded;  // from the start of the decoded data, header included
  std::uint64_t first = 0;
  std::uint32_t number = 0;
  bool complete = false;
  std::uint64_t cost() const;  // kObjectStreamPairMemory per header pair + decoded bytes
};

struct ObjectStreamCache {
  struct Entry {
    ObjectStreamRecord record;
    std::uint64_t stamp = 0;
  };
  std::vector<Entry> entries;  // insertion order
  std::optional<ObjectStreamRecord> oversize;
  std::uint64_t clock = 0;
  std::uint64_t held = 0;
  std::uint64_t capacity = limits::kObjectStreamCacheCapacity;
  std::uint64_t decode_budget = limits::kObjectStreamDecodeBudget;
  std::uint64_t decoded_so_far = 0;
  bool borrowed = false;
};

// The object, or `NotCovered` when the record ends before it and is incomplete.
struct LocateResult {
  bool not_covered = false;
  PdfObject object;
  std::uint64_t parsed_bytes = 0;  // bytes the tokenizer went over
};

Strict<PdfObject> read_compressed_object(StrictDocument& document, std::uint32_t number,
                                         std::uint32_t stream_number, std::uint64_t index);

// Exposed for tests.
Strict<ObjectStreamHeader> parse_object_stream_header(std::string_view bytes, std::uint64_t n);
std::optional<std::size_t> object_stream_index_of(const ObjectStreamHeader& header,
                                                  std::uint32_t number, std::uint64_t hint);
std::optional<std::uint64_t> object_stream_entry_end(const ObjectStreamHeader& header,
                                                     std::size_t position, std::uint64_t first);
Strict<LocateResult> locate_in_object_stream(const ObjectStreamRecord& record, std::uint32_t number,
                                             std::uint64_t hint);
void cache_object_stream(ObjectStreamCache& cache, ObjectStreamRecord record);
std::optional<Strict<LocateResult>> lookup_object_stream_cache(ObjectStreamCache& cache,
                                                               std::uint32_t stream_number,
                                                               std::uint32_t number,
                                                               std::uint64_t hint);

}  // namespace tunsel::grommet
