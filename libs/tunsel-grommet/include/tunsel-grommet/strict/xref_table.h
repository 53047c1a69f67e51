// Classic cross-reference tables, and text read at an offset: indirect objects named by an
// entry or by startxref, and the end of a stream's data.
//
// Every reader parses through a window that starts at `limits::kTextWindowStart` and grows
// fourfold (up to `limits::kTextWindowMax`) while a token is cut off by the window's end. Positions
// in messages are absolute offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tunsel-grommet/strict/page_cache.h"
#include "tunsel-grommet/strict/parser.h"

namespace tunsel::grommet {

class IntervalIndex;  // src/xref/interval_index.h

struct Subsection {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::uint64_t first_entry_offset = 0;  // absolute
  // An entry is 20 bytes with its two-byte line end; 19 and 21 are the lenient forms with a
  // one- or three-byte end.
  std::uint64_t entry_size = 20;
};

struct TableSection {
  std::vector<Subsection> subsections;  // table order
  // Object number -> first subsection holding it; built once the table is read, then shared.
  std::shared_ptr<const IntervalIndex> index;
  PdfDict trailer;
  std::uint64_t end_offset = 0;  // after the trailer's ">>"
};

struct XrefEntry {
  enum class Type { InUse, Compressed, Free };
  Type type = Type::Free;
  std::uint64_t offset = 0;      // InUse
  std::uint16_t generation = 0;  // InUse
  std::uint32_t stream = 0;      // Compressed: object number of the object stream
  std::uint64_t index = 0;       // Compressed: index within it

  static XrefEntry in_use(std::uint64_t offset, std::uint16_t generation) {
    return {Type::InUse, offset, generation, 0, 0};
  }
  static XrefEntry compressed(std::uint32_t stream, std::uint64_t index) {
    return {Type::Compressed, 0, 0, stream, index};
  }
  static XrefEntry free() { return {}; }
  bool operator==(const XrefEntry&) const = default;
};

Strict<TableSection> parse_xref_table(PageCache& cache, std::uint64_t offset);
Strict<bool> starts_with_xref_keyword(PageCache& cache, std::uint64_t offset);
Strict<bool> is_xref_section_at(PageCache& cache, std::uint64_t offset);
// The entry of `n` from the first subsection (table order) that lists it, or nothing.
Strict<std::optional<XrefEntry>> lookup_table_entry(PageCache& cache, const TableSection& table,
                                                    std::uint32_t n);
// The indirect object at `offset`, whitespace and comments allowed before it. Positions in the
// result count from `offset`.
Strict<IndirectObject> read_xref_stream_object(PageCache& cache, std::uint64_t offset);
// The same, but the byte at `offset` must be the first digit of the object number.
Strict<IndirectObject> read_object_at(PageCache& cache, std::uint64_t offset);
// From the end of a stream's data: the position after "endstream" and an optional "endobj".
Strict<std::uint64_t> read_stream_end(PageCache& cache, std::uint64_t data_end);

}  // namespace tunsel::grommet
