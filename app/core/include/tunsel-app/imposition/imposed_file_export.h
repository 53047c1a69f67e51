// Saving what the imposition preview made: the imposed PDF itself or the AeroCut cut guide of
// its report, always as a new file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/os/atomic_file.h"
#include "tunsel-app/imposition/imposition_preview.h"

namespace tunsel::app {

enum class ImposedFileKind : std::uint8_t { ImposedPdf, CutGuide };

// Creates `path` with `bytes` only when no file of that name exists: an existing name gives
// "Choose a new file. {path}: {reason}" and stays untouched. The bytes take the name only once
// complete and flushed, so a failed or interrupted write leaves nothing. `write_call` replaces
// write(2) in tests.
std::expected<void, std::string> write_output_file(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes,
                                                   platform::os::WriteCall write_call = {});

// The imposed PDF as it is (no report), or the cut guide of `report`, written to `path`.
std::expected<void, std::string> export_imposed_file_job(
    const std::filesystem::path& path, const std::optional<pdf::impose::Layout>& report,
    const SharedBytes& imposed_pdf);

struct SuggestedFile {
  std::filesystem::path folder;  // the document's folder, or "."
  std::string name;              // "{stem}-imposed.pdf" or "{stem}-cut-guide.pdf"
};

SuggestedFile suggested_imposed_file(const std::optional<std::filesystem::path>& document_path,
                                     ImposedFileKind kind);

}  // namespace tunsel::app
