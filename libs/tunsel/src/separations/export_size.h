// What a separations export of one page will write, checked before its first file (private to
// separations/).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "tunsel/core_error.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel::separations {

// Sample bytes of the export: width × height per single-ink file and 4 × width × height for
// the composite, in 64-bit arithmetic; none when the sum does not fit 64 bits.
std::optional<std::uint64_t> export_sample_bytes(PixelSize size, std::uint64_t single_ink_files,
                                                 bool composite);

// Refuses, as a render failure naming the size, a page whose files would pass
// limits::kMaxExportBytesPerPage or the space left on the file system that holds `folder`
// (its nearest existing ancestor when it does not exist yet). `free_bytes` stands in for the
// file system's answer when given (tests).
std::expected<void, CoreError> check_export_size(
    PixelSize size, std::uint64_t single_ink_files, bool composite,
    const std::filesystem::path& folder, std::optional<std::uint64_t> free_bytes = std::nullopt);

}  // namespace tunsel::separations
