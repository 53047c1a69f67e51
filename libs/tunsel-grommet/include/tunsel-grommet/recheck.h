// The re-check of an update before anything is written: the kept input followed by the update
// is opened from scratch through an `AppendedSource`, exactly as a later run would read it, and
// compared with what the writer reports and with the kept document; then every changed page is
// read back through its parent, its /Contents and its mark stream. Every fault is
// `SelfCheckFailed`; a failed read of the kept input keeps its own kind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tunsel-grommet/incremental_update.h"
#include "tunsel-grommet/strict/page_facts.h"

namespace tunsel::grommet {

// `kept`: the document the update was written on; `pages`: its page records.
Strict<void> verify_appended_revision(StrictDocument& kept, const AppendResult& update,
                                      std::string_view comment, std::span<const PageRecord> pages);

// Up to `n` decoded bytes of a stream (no filter, or Flate with or without predictor); nothing
// when its filters are refused or its data does not decode.
Strict<std::optional<Bytes>> read_stream_prefix(StrictDocument& document,
                                                const StreamObject& stream, std::uint64_t n);

}  // namespace tunsel::grommet
