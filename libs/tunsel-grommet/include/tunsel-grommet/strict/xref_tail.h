// The two ends of a file: the "%PDF-" header with its version, the last startxref, and whether
// offsets count from the file's first byte or from the header.
#pragma once

#include <cstdint>
#include <string>

#include "tunsel-grommet/strict/page_cache.h"

namespace tunsel::grommet {

struct PdfHeader {
  std::uint64_t offset = 0;
  std::string version;  // "1.7"
};

Strict<PdfHeader> check_header(PageCache& cache);
// The value after the last "startxref" in the last `limits::kStartxrefWindowSmall` bytes, else
// in the last `limits::kStartxrefWindowLarge`.
Strict<std::uint64_t> find_startxref(PageCache& cache);
// The same search as if the source ended after `end` bytes.
Strict<std::uint64_t> find_startxref_before(PageCache& cache, std::uint64_t end);
// The offset base: 0 or the header offset.
Strict<std::uint64_t> check_startxref_target(PageCache& cache, std::uint64_t header_offset,
                                             std::uint64_t startxref);
// Whether `position` does not lie inside a run of regular bytes.
Strict<bool> is_token_start(PageCache& cache, std::uint64_t position);

}  // namespace tunsel::grommet
