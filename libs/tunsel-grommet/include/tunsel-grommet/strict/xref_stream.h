// Cross-reference streams (/Type /XRef): rows of fixed-width big-endian fields, decoded into
// entries only when an object number is looked up. The decoded rows are held (at
// most `limits::kMaxXrefStreamBytes`).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tunsel-grommet/strict/page_cache.h"
#include "tunsel-grommet/strict/xref_table.h"

namespace tunsel::grommet {

struct StreamSection {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> index;  // (first, count), /Index order
  std::vector<std::uint64_t> rows_before;                      // rows ahead of each pair
  std::shared_ptr<const IntervalIndex> lookup;                 // object number -> first pair
  Bytes rows;
  std::array<std::uint8_t, 3> widths{};
  PdfDict dictionary;
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  std::uint64_t end_offset = 0;
};

Strict<StreamSection> parse_xref_stream(PageCache& cache, std::uint64_t offset);
// Reads only the section's rows, never the source.
Strict<std::optional<XrefEntry>> lookup_stream_entry(const StreamSection& section, std::uint32_t n);

}  // namespace tunsel::grommet
