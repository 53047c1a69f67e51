// Writing the marked file: the kept input bytes as they are on disk, then the update, through
// an AtomicFile whose temporary is ".{name}.{pid}.tunsel-tmp" beside the destination (created
// exclusively, never through a link), flushed to stable storage and renamed over the
// destination only after the input proved unchanged. The destination is never opened; an
// existing one is replaced.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "tunsel-grommet/marks_session.h"

namespace tunsel::grommet {

// Bytes copied per read of the input.
inline constexpr std::size_t kCopyPiece = 1048576;

std::expected<void, GrommetError> write_grommet_output(GrommetSessionResult& result,
                                                       const std::string& destination);
// The fingerprint again through the session's handle, then the path's size, last-write time,
// device and inode against the stamp.
std::expected<void, GrommetError> check_input_unchanged(GrommetSessionResult& result);
// "write-failed" "{path}: {system text}".
GrommetError write_failed_error(const std::string& path, int error_number);
// The temporary file beside `destination` for process `pid`.
std::filesystem::path temporary_output_path(const std::filesystem::path& destination, long pid);

}  // namespace tunsel::grommet
