// The chain of cross-reference sections, newest first, followed along /Prev only as far as the
// lookups need. At most `limits::kMaxSections` sections and `limits::kMaxChainMemory` for all
// of them; a /Prev back to a section
// already read is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "tunsel-grommet/strict/xref_stream.h"
#include "tunsel-grommet/strict/xref_table.h"

namespace tunsel::grommet {

enum class XrefKind { Table, Stream };
std::string_view xref_kind_name(XrefKind kind);  // "table", "stream"

// A cross-reference section without its entries.
struct SectionSummary {
  bool has_prev = false;
  std::uint64_t prev = 0;
  PdfDict dictionary;  // the trailer, or the cross-reference stream's dictionary
  std::uint64_t offset_as_written = 0;
  std::uint64_t position = 0;  // absolute
  std::uint64_t end_offset = 0;
  std::uint64_t size = 0;
  std::optional<ObjRef> stream_object;
  XrefKind kind = XrefKind::Table;
};

struct XrefSection : SectionSummary {
  std::variant<TableSection, StreamSection> entries;
  std::uint64_t memory = 0;  // bytes counted against the chain's budget
};

struct XrefChain {
  std::optional<std::uint64_t> pending_prev;
  std::vector<XrefSection> sections;
  std::uint64_t base = 0;
  std::set<std::uint64_t> visited;
  std::uint64_t memory = 0;
};

Strict<XrefSection> read_xref_section(PageCache& cache, std::uint64_t base, std::uint64_t offset);
Strict<XrefChain> read_xref_sections(PageCache& cache, std::uint64_t base, std::uint64_t startxref);
// Reads the next section along /Prev; false when there is none. A failure leaves the chain as
// it was.
Strict<bool> follow_prev_chain(XrefChain& chain, PageCache& cache);
Strict<std::size_t> load_all_sections(XrefChain& chain, PageCache& cache);
// The newest section that lists `n` and its entry, or nothing after the whole chain.
Strict<std::optional<std::pair<std::size_t, XrefEntry>>> lookup_object(XrefChain& chain,
                                                                       PageCache& cache,
                                                                       std::uint32_t n);

}  // namespace tunsel::grommet
