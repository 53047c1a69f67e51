/*
 * Runs a session on a file path and ties the result to the file that was read. The stamp is taken
 * before the file is opened, and the identity of the opened file must match it. On success the
 * path and stamp are stored in the result; on failure the session's error passes through
 * unchanged.
 */
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <fmt/format.h>

#include "session/file_stamp.h"
#include "tunsel-grommet/grommet_planning.h"
#include "tunsel-grommet/marks_session.h"

namespace tunsel::grommet {

GrommetError file_error(std::string code, const std::string& path, int error_number) {
  return {std::move(code), fmt::format("{}: {}", path, std::strerror(error_number)), nullptr};
}

GrommetError file_changed_error(const std::string& path) {
  return {"file-changed",
          fmt::format("{}: the file changed after it was read; nothing was written. Run the "
                      "command again.",
                      path),
          nullptr};
}

std::expected<GrommetSessionResult, GrommetError> run_grommet_command(
    const std::string& input_path, GrommetRequest request, const std::optional<SizeMm>& order_size,
    GivenFlags given) {
  struct stat st {};
  if (::stat(input_path.c_str(), &st) != 0)
    return std::unexpected(file_error("file-not-readable", input_path, errno));
  FileStamp stamp = stamp_of(st);
  auto source = FileSource::open(input_path);
  if (!source) return std::unexpected(session_error_record(source.error()));
  // The path may have been pointed at another file between the two looks; the stamp must
  // describe the file the session reads.
  if ((*source)->identity() != stamp.identity) {
    // Compares the device and inode of the open descriptor with those of the path lookup, before
    // the source is moved into the session.
    return std::unexpected(file_changed_error(input_path));
  }
  auto result = grommet_session(std::move(*source), std::move(request), order_size, given);
  if (!result) return result;
  result->input_path = input_path;
  result->stamp = stamp;
  return result;
}

}  // namespace tunsel::grommet
