// The two section writers of an update: a classic table with its trailer, or an uncompressed
// cross-reference stream. Both end with startxref and %%EOF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tunsel-grommet/incremental_update.h"

namespace tunsel::grommet {

struct SectionWritten {
  std::uint64_t startxref = 0;
  std::uint64_t size = 0;
};

// `entries` are those of the objects written so far.
Strict<SectionWritten> write_xref_trailer(std::string& out, const AppendPlan& plan,
                                          const std::vector<WrittenEntry>& entries);
// `entries` gains the stream's own entry, numbered `number`.
SectionWritten write_xref_stream(std::string& out, const AppendPlan& plan,
                                 std::vector<WrittenEntry>& entries, std::uint32_t number);

// Runs of consecutive object numbers over entries sorted by number: (first, count).
std::vector<std::pair<std::uint32_t, std::uint64_t>> number_runs(
    const std::vector<WrittenEntry>& sorted);

}  // namespace tunsel::grommet
