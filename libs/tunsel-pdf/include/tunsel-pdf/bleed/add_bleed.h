// Adds bleed to the selected pages of a PDF: artwork already beyond the trim is reused where
// the method allows, the missing edges are rendered and filled (or mirrored) as images around
// the page content, and the page boxes grow. The output is the input, byte for byte, followed
// by one incremental update. The byte forms never touch the file system; the file form reads
// its input as it needs it and writes its output into a file the caller names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/pdf/edit_document.h"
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

// A run whose output is not written yet: its summary, and the edited document that the
// output is made of (none after a dry run, which writes nothing).
struct BleedFileRun {
  BleedSummary summary;
  std::optional<platform::pdf::EditDocument> document;

  // Writes the output into the file at `path` (created, or emptied first), such as a
  // temporary that the caller moves into place once it is complete: the input file byte for
  // byte, followed by the update when a page changed. Neither form holds the input whole.
  // Errors: write-failed (also when the input file no longer reads as it did).
  EditResult<void> write_output(const std::filesystem::path& path);
};

// The same run on the PDF file at `input`, which is read as the run needs it and never
// changed. Same errors as the byte forms.
EditResult<BleedFileRun> add_bleed_to_file(const std::filesystem::path& input,
                                           const BleedOptions& options,
                                           const ProfileOptions& profiles);

}  // namespace tunsel::pdf
