// Adds bleed to the selected pages of a PDF: artwork already beyond the trim is reused where
// the method allows, the missing edges are rendered and filled (or mirrored) as images around
// the page content, and the page boxes grow. The output is the input, byte for byte, followed
// by one incremental update. Nothing here touches the file system.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tunsel-pdf/bleed/bleed_records.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// The first error ends the call, whatever was done before. Codes: invalid-option,
// invalid-pdf, encrypted, page-range, render-failed, invalid-page-box, image-too-large,
// unsupported-colorant, invalid-profile, content-too-large, unsupported-content-filter,
// write-failed. A dry run makes every plan, recording and edge image and writes nothing.
EditResult<BleedOutcome> add_bleed_to_pdf(std::span<const std::uint8_t> input,
                                          const BleedOptions& options,
                                          const ProfileOptions& profiles);

// The same on bytes the caller already holds in a shared buffer: every parse of the run reads
// that one buffer, so a large file is held once instead of copied first.
EditResult<BleedOutcome> add_bleed_to_pdf(std::shared_ptr<const std::vector<std::uint8_t>> input,
                                          const BleedOptions& options,
                                          const ProfileOptions& profiles);

}  // namespace tunsel::pdf
